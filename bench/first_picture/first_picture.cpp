// Time to first picture: each file through the viewer's own reader path (load, prepare for a
// fitted view, wait for the worker's decode), and through Qt's QImageReader, median of runs.
//   bench_first_picture [--runs N] FILE...
#include "graphics/graphics.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

using namespace orbelin;

namespace {

double medianMs(int runs, const std::function<bool()>& once) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        if (!once()) return -1;
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

bool throughTheViewer(const QString& file) {
    try {
        PictureContainer picture;
        picture.LoadFromFile(file);
        Graphic* g = picture.graphic();
        // Fitted into a 1280 x 800 picture area, as a window would show it.
        const QSize fitted = QSize(g->Width(), g->Height()).scaled(1280, 800, Qt::KeepAspectRatio);
        g->PrepareToDraw(fitted);
        g->DecodeNow(fitted);
        return g->Raster() != nullptr;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(file), e.what());
        return false;
    }
}

bool throughQt(const QString& file) {
    QImageReader reader(file);
    reader.setAllocationLimit(0);
    return !reader.read().isNull();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    RegisterBuiltinFormats();
    int runs = 3;
    std::printf("%-28s %12s %12s\n", "file", "orbelin ms", "QImageReader ms");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
            continue;
        }
        const QString file = QString::fromLocal8Bit(argv[i]);
        const double ours = medianMs(runs, [&] { return throughTheViewer(file); });
        const double qt = medianMs(runs, [&] { return throughQt(file); });
        std::printf("%-28s %12.0f %12.0f\n", qPrintable(file.section('/', -1)), ours, qt);
    }
    return 0;
}
