// bench_gifshow [FILE.gif] [RUNS]
// The GIF display side, three figures:
// 1. the main thread's cost per animation frame (frame bitmap, composing, stretching the
//    composed picture to a 1600 x 1000 view) against Qt's QMovie playing the same file and
//    drawing each frame to the same view, best of RUNS, alternating, as a ratio;
// 2. the CPU use of the threaded painter playing 100 frames at their real delays;
// 3. the memory the caches hold once every frame has been shown.
// Default input: bench/inputs/gif-anim-500x400x200.gif from bench/make-inputs.sh.
#include "core/main_thread.h"
#include "gif/gif_display.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QMovie>
#include <QPainter>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace orbelin;

namespace {

using Clock = std::chrono::steady_clock;
const QSize kView(1600, 1000);

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

void stretch(QImage& view, const QImage& picture) {
    QPainter p(&view);
    p.drawImage(QRect(QPoint(0, 0), kView), picture);
}

// One pass of our painter over a freshly loaded image; returns ms per frame (load excluded,
// as QMovie's decoding cannot be; the load is timed apart) and the frame count.
double ours(const QByteArray& bytes, QImage& view, int* frames, double* loadMs) {
    GifGraphic image;
    const auto loadStart = Clock::now();
    image.LoadFromData(bytes);
    *loadMs = msSince(loadStart);
    int n = 0;
    const auto start = Clock::now();
    PlayComposed(image, qRgb(239, 239, 239), [&](const QImage& composed, int, int) {
        stretch(view, composed);
        ++n;
    });
    *frames = n;
    return msSince(start) / std::max(n, 1);
}

double peer(const QByteArray& bytes, QImage& view, int* frames) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QMovie movie(&buffer, "gif");
    movie.setCacheMode(QMovie::CacheNone);
    int n = 0;
    const auto start = Clock::now();
    while (movie.jumpToNextFrame()) {
        stretch(view, movie.currentImage());
        ++n;
        if (n >= movie.frameCount() && movie.frameCount() > 0) break;
    }
    *frames = n;
    return msSince(start) / std::max(n, 1);
}

std::size_t cacheBytes(GifGraphic& image) {
    std::size_t total = 0;
    for (const auto& frame : image.FrameList.ItemList) {
        total += frame->PixelDataSize;
        GifFrameCache& c = FrameCache(*frame);
        if (c.FrameBitmap) total += std::size_t(c.FrameBitmap->sizeInBytes());
        total += std::size_t(c.Opaque.sizeInBytes()) + std::size_t(c.Masked.sizeInBytes());
        if (c.TransparencyMask) total += c.TransparencyMask->Bits.size();
    }
    GifImageCache& ic = ImageCache(image);
    if (ic.ComposedBitmap) total += std::size_t(ic.ComposedBitmap->sizeInBytes());
    return total;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString path =
        argc > 1 ? QString::fromLocal8Bit(argv[1])
                 : QStringLiteral(ORBELIN_SOURCE_DIR "/bench/inputs/gif-anim-500x400x200.gif");
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot open %s (make it with bench/make-inputs.sh)\n",
                     qPrintable(path));
        return 1;
    }
    const QByteArray bytes = f.readAll();

    QImage view(kView, QImage::Format_RGB32);
    double bestOurs = 1e99, bestPeer = 1e99, bestLoad = 1e99;
    int oursFrames = 0, peerFrames = 0;
    for (int r = 0; r < runs; ++r) {
        double load = 0;
        bestOurs = std::min(bestOurs, ours(bytes, view, &oursFrames, &load));
        bestLoad = std::min(bestLoad, load);
        bestPeer = std::min(bestPeer, peer(bytes, view, &peerFrames));
    }
    std::printf(
        "per frame, main thread: ours %.3f ms (%d frames; load %.1f ms apart, %.3f ms/frame "
        "with it), QMovie %.3f ms (%d frames), ratio ours/QMovie %.2f (%.2f with load)\n",
        bestOurs, oursFrames, bestLoad, bestOurs + bestLoad / std::max(oursFrames, 1), bestPeer,
        peerFrames, bestOurs / bestPeer,
        (bestOurs + bestLoad / std::max(oursFrames, 1)) / bestPeer);

    // Playing at the file's own delays on the real clock, threaded, 100 frames.
    GifGraphic image;
    image.LoadFromData(bytes);
    std::atomic<int> shown{0};
    ImageCache(image).PaintCallbacks.OnFramePaint = [&](GifPainter*) { ++shown; };
    QImage target(image.GetWidth(), image.GetHeight(), QImage::Format_RGB32);
    target.fill(Qt::white);
    const double cpuStart = cpuMs();
    const auto wallStart = Clock::now();
    {
        QPainter p(&target);
        image.Draw(p, target.rect());
    }
    mainthread::WaitUntil([&] {
        if (shown >= 100) return true;
        // Each painted frame asks for a repaint, as the picture view would do it.
        return false;
    });
    const double wall = msSince(wallStart), cpu = cpuMs() - cpuStart;
    StopAllPainters(image);
    std::printf("playing 100 frames at their delays: %.0f ms wall, %.0f ms CPU, CPU use %.1f %%\n",
                wall, cpu, 100.0 * cpu / wall);

    // Every frame shown once: what the caches hold.
    GifGraphic held;
    held.LoadFromData(bytes);
    PlayComposed(held, qRgb(239, 239, 239), [](const QImage&, int, int) {});
    std::printf("memory held after showing %d frames: %.1f MiB (pixels, frame bitmaps, drawing "
                "copies, masks, composed bitmap)\n",
                held.FrameList.Count(), double(cacheBytes(held)) / (1024.0 * 1024.0));
    return 0;
}
