#pragma once
// Drives a library graphic as the viewer does: the header at load, a decode for a drawn size
// taken from the input, then a fuller one as a zoom would ask, and the second page of a file
// of several. Its own error is the only acceptable failure.
#include "core/errors.h"
#include "graphics/background_graphic.h"
#include "graphics/graphics.h"

#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace fuzzing {
namespace detail {

// Large pictures only cost time here; the code paths are the same for small ones.
constexpr std::int64_t kMaxPixels = std::int64_t(4) << 20;

inline unsigned touch(const QImage* image) {
    unsigned sum = 0;
    if (!image) return sum;
    for (int y = 0; y < image->height(); ++y) {
        const uchar* row = image->constScanLine(y);
        for (qsizetype x = 0; x < qsizetype(image->width()) * image->depth() / 8; ++x)
            sum += row[x];
    }
    return sum;
}

// Decodes for 1/divisor of the picture's size, then whole when asked; 0 when too large.
inline unsigned decode(orbelin::Graphic& graphic, int divisor, bool fuller) {
    if (std::int64_t(graphic.Width()) * graphic.Height() > kMaxPixels) return 0;
    unsigned sum = 0;
    try {
        graphic.DecodeNow(
            QSize(std::max(1, graphic.Width() / divisor), std::max(1, graphic.Height() / divisor)));
        sum += touch(graphic.Raster());
        // An animation that plays as it decodes: a few of its frames, past its end.
        if (auto* playing = dynamic_cast<orbelin::BackgroundGraphic*>(&graphic)) {
            for (int i = 0; i < 6 && playing->StepNow(); ++i)
                sum += touch(playing->Raster());
        }
        if (fuller) {
            graphic.DecodeNow();
            sum += touch(graphic.Raster());
        }
    } catch (const orbelin::PictureError&) {
    }
    return sum;
}

} // namespace detail

// Loads the bytes after the first into a graphic of type G; the first chooses the sizes.
template <typename G> int FuzzGraphic(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t choice = data[0];
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    try {
        G graphic;
        graphic.LoadFromData(bytes);
        unsigned sum = detail::decode(graphic, 1 + (choice & 0x0f), (choice & 0x40) != 0);
        if (graphic.PageCount() > 1) {
            graphic.ShowPage(1);
            sum += detail::decode(graphic, 1 + (choice & 0x0f), false);
        }
        if (sum == 1u && graphic.Width() == 0) __builtin_trap(); // never; keeps the loops
    } catch (const orbelin::PictureError&) {
    }
    return 0;
}

} // namespace fuzzing
