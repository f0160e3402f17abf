#pragma once
// orbelin-decode: decodes a picture with the viewer's own readers, headless.
// One decoder per family; each prints exactly one JSON line on stdout and returns the exit
// code (0 decoded, 1 the reader's error, also printed to stderr).

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <string>

namespace orbelin::decode {

struct Options {
    QString path;
    QString outPrefix; // empty: write no pictures
    bool indices = false;
    // Pictures stored turned (an EXIF orientation): write them upright rather than as stored.
    bool upright = false;
    // GIF: play the animation and write the composed picture after each frame.
    bool composed = false;
    unsigned backdrop = 0xEFEFEF; // RRGGBB under the picture: the picture area's colour
    int screenBpp = 0;            // 0: a true-colour screen; 8 or less: the dithering path
    // Stills: decode as a view of this size shows the picture fitted (shrunk to fit, its
    // sides kept in proportion; never enlarged); empty: the whole picture.
    QSize fit;
    // Convert the pixels (a GIF's colour tables) from the picture's colours to this profile's
    // (a file, or "srgb"); empty ("none"): the pixels as stored. Not for PCX and metafiles.
    QString colour;
};

int DecodeGif(const Options& options);
int DecodeGifComposed(const Options& options);
int DecodePcx(const Options& options);
int DecodeStill(const Options& options);    // JPEG, BMP, ICO, PNG, WebP, TIFF, TGA, SVG, AVIF,
                                            // HEIC, JPEG XL through the picture container
int DecodeMetafile(const Options& options); // WMF, EMF

// Shared output helpers.
std::string JsonString(const std::string& text); // quoted and escaped
std::string JsonString(const QString& text);
// Writes an RGB_ALPHA PAM; returns false when the file cannot be written.
bool WritePam(const QString& fileName, const QImage& image);
// Writes an 8-bit grey PGM of width x height bytes.
bool WritePgm(const QString& fileName, int width, int height, const unsigned char* bytes);
// PREFIX-000.pam, PREFIX-001.pam, ...
QString FrameFileName(const QString& prefix, int index, const char* suffix);
// Where the pixels go (Options::colour): nowhere (as stored), sRGB, or a profile file. Returns
// why not.
std::string SetColourTarget(const QString& target);
// Prints {"error": text} on stdout, the text on stderr; returns 1.
int ReportError(const std::string& text);

} // namespace orbelin::decode
