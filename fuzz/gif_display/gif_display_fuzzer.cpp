// Feeds arbitrary bytes through the GIF display path as the viewer drives it: the frame
// bitmaps, masks, the dithered 8-bit builder, disposal and the composed bitmap, played once
// without a thread (as orbelin-decode --composed does) on a 24-bit or an 8-bit screen, then
// a still picture drawn at a size taken from the input. The readers' own errors are the only
// acceptable failures.
#include "core/errors.h"
#include "gif/gif_display.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>

namespace {

// Large pictures only cost time here; the rectangle arithmetic is the same for small ones.
constexpr std::int64_t kMaxPixels = std::int64_t(1) << 18;
// Frames may still be 16 times the largest screen, so frames reaching far beyond the screen
// are met, without every input costing seconds.
constexpr std::uint64_t kMaxFramePixels = std::uint64_t(1) << 22;
constexpr int kMaxFrames = 32;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t choice = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    try {
        orbelin::GifGraphic image({.paletteScreen = (choice & 1) != 0});
#ifndef LLVMFuzzerTestOneInput // the crashers' replay keeps the reader's own limit
        image.FramePixelLimit = kMaxFramePixels;
#endif
        image.LoadFromData(bytes);
        if (image.Empty() || std::int64_t(image.Width()) * image.Height() > kMaxPixels ||
            image.FrameList.Count() > kMaxFrames)
            return 0;
        unsigned sum = 0;
        orbelin::PlayComposed(image, 0xFF336699u, [&](const QImage& composed, int, int) {
            sum += composed.pixel(composed.width() / 2, composed.height() / 2);
        });
        // Drawn at 1/1 ... 1/8 of its size, or up to four times larger.
        const int step = (choice >> 1) & 0x0f;
        const QSize drawn = step < 8 ? QSize(std::max(1, image.Width() * (step + 1) / 8),
                                             std::max(1, image.Height() * (step + 1) / 8))
                                     : QSize(std::min(4096, image.Width() * (step - 6)),
                                             std::min(4096, image.Height() * (step - 6)));
        // A still picture is drawn straight from its frame; an animation's drawing would start
        // the painter thread, which the composed play above stands for.
        QImage canvas(drawn, QImage::Format_RGB32);
        if (image.FrameList.Count() == 1 && !canvas.isNull()) {
            canvas.fill(Qt::white);
            QPainter painter(&canvas);
            image.PrepareToDraw(drawn);
            image.Draw(painter, canvas.rect());
        }
        if (sum == 1u && image.Width() == 0) __builtin_trap(); // never; keeps the work
    } catch (const orbelin::PictureError&) {
    }
    return 0;
}
