#pragma once
// Converting pixels from a picture's colours to the screen's, with lcms2. A transform is made
// once per (picture's profile, screen's profile, pixel layout) and kept; any thread may use
// it at once (lcms2's one-pixel cache is off). lcms2 reports to a handler of ours: nothing
// reaches stderr, and a failure leaves the pixels as they are.
//
// Off is the default, so a program that never says where pictures go (the decode tool
// without --colour, the tests) gets the stored bytes; the window turns it on.

#include "colour/picture_colour.h"

#include <QByteArray>
#include <QImage>

#include <memory>
#include <string>

namespace orbelin::colour {

// How the pixels handed to a transform lie in memory, and what comes out.
enum class Pixels {
    Rgb32,              // QRgb words (RGB32, ARGB32), in place, alpha kept
    Rgb32Premultiplied, // QRgb words premultiplied (ARGB32_Premultiplied), in place
    Rgba8888,           // bytes R, G, B, A (RGBA8888, RGBX8888), in place, alpha kept
    Rgba64,             // 16-bit R, G, B, A in the machine's order, straight alpha: out as Rgba8888
    Cmyk,               // bytes C, M, Y, K as ink (0: none): out as QRgb words, opaque
    CmykInverted,       // Adobe's inverted CMYK (255: no ink): out as QRgb words, opaque
};

class Transform {
public:
    struct Handle; // lcms2's transform and the context it lives in
    explicit Transform(std::unique_ptr<Handle> handle);
    ~Transform();
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    // count pixels from in to out (the same place for the in-place layouts).
    void Apply(const void* in, void* out, int count) const;
    Pixels pixels() const;

private:
    std::unique_ptr<Handle> handle_;
};

// A transform from picture's colours in the layout pixels to targetIcc's (empty: sRGB);
// null when nothing is to be done (both sRGB) or when lcms2 cannot make it, with the reason in
// *why. A picture whose profile is ignored converts as sRGB, with the reason in *why.
std::shared_ptr<const Transform> Between(const PictureColour& picture, const QByteArray& targetIcc,
                                         Pixels pixels, std::string* why = nullptr);

// Where pictures are shown. Off: nothing is converted. On: to the profile given (empty:
// sRGB). A profile that cannot be a screen's (unreadable, not RGB) leaves sRGB and returns
// why; empty when it is used.
std::string SetDisplay(bool on, const QByteArray& icc = {});
bool DisplayOn();
QByteArray DisplayProfile(); // empty: sRGB
// Grows at every SetDisplay that changes what is shown, so pictures converted before redo it.
quint64 DisplayGeneration();

// While it lives, what is decoded goes to sRGB rather than to the screen's profile: a print,
// since Qt's print engine takes sRGB. Then the screen's profile is in force again, and what was
// converted for it before still counts as current. With colour management off nothing
// changes. Main thread only.
class PrintingInSrgb {
public:
    PrintingInSrgb();
    ~PrintingInSrgb();
    PrintingInSrgb(const PrintingInSrgb&) = delete;
    PrintingInSrgb& operator=(const PrintingInSrgb&) = delete;

private:
    bool changed_ = false;
    QByteArray icc_;
    quint64 generation_ = 0; // the screen's
    quint64 printing_ = 0;   // sRGB's, while printing
};

// The transform to the display, as Between; null when off.
std::shared_ptr<const Transform> ToDisplay(const PictureColour& picture, Pixels pixels);

// Converts a decoded picture in place from picture's colours to targetIcc's (empty: sRGB),
// whatever its format (a picture with a colour table has its table converted; a 16-bit one,
// RGBA64 or RGBX64, is converted at 16 bits and comes out as 8-bit RGBA or RGBX). Returns
// whether it converted anything.
bool ConvertImage(QImage& image, const PictureColour& picture, const QByteArray& targetIcc);
// The same to the display; nothing when it is off.
bool ConvertToDisplay(QImage& image, const PictureColour& picture);

// sRGB's profile as lcms2 builds it.
QByteArray SrgbProfile();

} // namespace orbelin::colour
