// Feeds arbitrary bytes as an embedded profile: the checks, lcms2's opening, the transform
// set-up for every pixel layout the decoders use, and a few pixels through it; and their first
// bytes as code points with a peak (HDR's tone-mapped curves among them). Nothing may
// crash, hang, print or leak; a profile refused is the only acceptable failure.
#include "colour/colour_transform.h"
#include "colour/picture_colour.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// A few pixels through the transform: enough for any layout's largest pixels.
void convertSome(const orbelin::colour::Transform& transform) {
    std::uint16_t in[4 * 16];
    std::uint32_t out[2 * 16] = {};
    for (int i = 0; i < 4 * 16; ++i)
        in[i] = std::uint16_t(i * 4099);
    transform.Apply(in, out, 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orbelin::colour;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    struct Use {
        Space space;
        Pixels pixels;
    };
    static const Use uses[] = {{Space::Rgb, Pixels::Rgb32},
                               {Space::Rgb, Pixels::Rgb32Premultiplied},
                               {Space::Rgb, Pixels::Rgba64},
                               {Space::Grey, Pixels::Rgb32},
                               {Space::Cmyk, Pixels::CmykInverted}};
    for (const Use& use : uses) {
        const PictureColour picture = PictureColour::FromIcc(bytes, use.space);
        (void)picture.Describe();
        const auto transform = Between(picture, {}, use.pixels);
        if (transform) convertSome(*transform);
    }
    // The first bytes as code points and a peak, as AVIF, HEIC and JPEG XL give them.
    if (size >= 8) {
        Cicp cicp;
        cicp.primaries = data[0];
        cicp.transfer = data[1];
        cicp.matrix = data[2];
        cicp.fullRange = data[3] & 1;
        float peak = 0;
        static_assert(sizeof peak == 4);
        std::memcpy(&peak, data + 4, 4);
        cicp.peak = peak;
        const PictureColour points = PictureColour::FromCicp(cicp);
        (void)points.Describe();
        for (Pixels pixels : {Pixels::Rgb32, Pixels::Rgba64}) {
            const auto transform = Between(points, {}, pixels);
            if (transform) convertSome(*transform);
        }
    }
    // As a screen's profile too.
    (void)SetDisplay(true, bytes);
    (void)SetDisplay(false);
    return 0;
}
