#pragma once
// What a picture's stored colours mean: sRGB (also when the file says nothing), an embedded
// ICC profile, the code points AVIF, HEIC and JPEG XL store (ITU-T H.273), or a profile we do
// not use, with the reason. A profile is checked before lcms2 sees it (sizes, the tag table
// inside the data, colour tables of a sane size) and then opened by lcms2 once; whatever fails
// leaves the picture shown as sRGB and says why.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <string>

namespace orbelin::colour {

// An embedded profile beyond this many bytes is not read.
inline constexpr std::size_t kMaxProfileBytes = std::size_t(8) << 20;
// A colour table (a LUT tag) of more entries than this is not read.
inline constexpr std::size_t kMaxTableEntries = std::size_t(1) << 22;

// The colour components the pixels a profile describes are stored in.
enum class Space { Rgb, Grey, Cmyk };

// Colour primaries, transfer characteristics, matrix coefficients and range (ITU-T H.273),
// and for PQ the brightest the content reaches, as its metadata say (cd/m²; 0: not said).
struct Cicp {
    int primaries = 1;
    int transfer = 13;
    int matrix = 0;
    bool fullRange = true;
    double peak = 0;
};

// The code points we show: primaries BT.709/sRGB (1; 2, unspecified, taken as 1), BT.601
// (5, 6), BT.2020 (9), DCI-P3 (11) and Display P3 (12); transfers BT.709 (1, 6, 14, 15),
// sRGB (13; 2 taken as 13), gamma 2.2 and 2.8 (4, 5), linear (8), PQ (16) and HLG (18).
bool ShowableCicp(const Cicp& cicp);

class PictureColour {
public:
    enum class Kind { Srgb, Icc, Cicp, Ignored };

    PictureColour() = default; // sRGB
    static PictureColour Srgb() { return {}; }
    // The profile a file embeds, for pixels in space: checked, then opened by lcms2; a
    // profile that fails either is Ignored with the reason.
    static PictureColour FromIcc(const QByteArray& bytes, Space space = Space::Rgb);
    // Code points: sRGB when they mean sRGB (or leave it unspecified), Ignored when we cannot
    // show them (ShowableCicp).
    static PictureColour FromCicp(const Cicp& cicp);
    static PictureColour Ignored(std::string reason);

    Kind kind() const { return kind_; }
    bool IsSrgb() const { return kind_ == Kind::Srgb || kind_ == Kind::Ignored; }
    const QByteArray& Icc() const { return icc_; }
    const Cicp& CodePoints() const { return cicp_; }
    Space space() const { return space_; }
    const std::string& Reason() const { return reason_; }

    // "srgb", "icc", "cicp 9/16/0", or "ignored: <reason>".
    std::string Describe() const;
    // The colour space as the status bar names it: empty for sRGB (and a profile ignored),
    // "Display P3", "Adobe RGB", "HDR PQ", "HDR HLG", otherwise "ICC".
    QString DisplayName() const { return name_; }

    // The same colours (for the transform cache): the same kind and bytes or code points.
    bool operator==(const PictureColour& other) const;

private:
    Kind kind_ = Kind::Srgb;
    Space space_ = Space::Rgb;
    QByteArray icc_;
    Cicp cicp_;
    std::string reason_;
    QString name_;
};

// Why lcms2 must not be handed these bytes as a profile; empty when they look sane. Checks
// the header, the tag table and the colour tables against the data's size, never reading
// outside it.
std::string CheckIcc(const QByteArray& bytes);

// A profile built from what a PNG states without one: its white point and primaries (cHRM,
// CIE xy) and the gamma its samples were encoded with (gAMA, e.g. 1/2.2). Empty when lcms2
// cannot build it.
QByteArray BuildRgbProfile(const double white[2], const double red[2], const double green[2],
                           const double blue[2], double encodingGamma);

} // namespace orbelin::colour
