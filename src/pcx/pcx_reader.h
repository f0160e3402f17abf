#pragma once
// The PCX reader behind the PCX view. It reads 8-bit PCX pictures, one plane with
// the 256-colour palette in the file's last 768 bytes or three planes of red, green and blue,
// RLE-compressed or not, into an 8-bit picture with its palette or a 24-bit one, and reports
// the file's resolution.
//
// Every other kind of PCX is refused with PictureError("unrecognized PCX"), raised as
// WrongFormatError when the file is no PCX at all (too short, or a maker byte other than 10);
// a file that passes the header test but cannot be decoded raises PictureError("error
// loading PCX"), as TruncatedPictureError when its data run out.
//
// Runs are cut at the end of each row's scan line (all its plane lines, red, green, blue) and
// never carry over into the next row; within a row a run may reach from one plane line into
// the next, as the format allows and as encoders that write whole scan lines need. Files whose
// encoder breaks runs at every plane line decode alike either way.
//
// How malformed files end (the choices are ours where the format leaves them open):
// - shorter than the 128-byte header: "unrecognized PCX", like any refused header;
// - Xmax below Xmin or Ymax below Ymin (no pixels), or more than MaxPCXPixels pixels:
//   "error loading PCX" before anything is allocated;
// - the data run out: the 8 zero bytes after the file decode as literal zeros, as the format's
//   readers have always done; a line that needs more than those is "error loading PCX", and a
//   file too short to hold every line even at the best RLE ratio fails before allocating;
// - bytes per line smaller than the width: the line buffer is bytes per line + 8 bytes,
//   zero-filled, so up to 8 pixels past the decoded bytes are palette entry 0 (or black);
//   a width beyond that is "error loading PCX", never a read past the buffer;
// - a one-plane file shorter than 768 bytes has no room for its palette: "error loading PCX";
//   one of 768 to 895 bytes takes its palette from its last 768 bytes, header included;
// - the palette's marker byte and the header's version are never examined.

#include <QImage>
#include <QString>

#include <cstdint>
#include <span>

namespace orbelin {

// Pictures with more pixels than this are refused before any buffer is made (192 MiB as
// 24-bit); far beyond any PCX a person has made, far below what would exhaust memory.
inline constexpr std::int64_t MaxPCXPixels = std::int64_t(1) << 26;

// The decoded picture: Format_Indexed8 with the file's 256 colours for one plane,
// Format_RGB888 for three; row 0 the top of the picture; the resolution in dots per inch.
struct PcxPicture {
    QImage Bitmap;
    int XResolution = 0;
    int YResolution = 0;
    int BitsPerPixel = 0; // as the file stores them: 8 with a palette, 24 in three planes
};

// Decodes a whole PCX file held in memory. When either header resolution is 0, both become
// screenPixelsPerInch. Raises PictureError.
PcxPicture ReadPCXBitmap(std::span<const std::uint8_t> file, int screenPixelsPerInch);

// Reads the file, named as core/file_path.h carries names, then decodes it as above. A file
// that cannot be opened or read, or is no regular file, raises
// PictureError("Cannot open file \"NAME\"") with NAME as it is shown.
PcxPicture ReadPCXBitmap(const QString& fileName, int screenPixelsPerInch);

} // namespace orbelin
