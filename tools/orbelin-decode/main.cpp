// orbelin-decode FILE [--out PREFIX] [--indices]
#include "decode.h"

#include "platform/graphics/graphics.h"

#include <QGuiApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

using namespace orbelin::decode;

namespace {
int usage() {
    std::fprintf(stderr, "usage: orbelin-decode FILE [--out PREFIX] [--indices]\n");
    return 2;
}
} // namespace

int main(int argc, char** argv) {
    // Metafile text needs fonts, which need a GUI application; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0) {
            if (++i >= argc) return usage();
            options.outPrefix = QString::fromLocal8Bit(argv[i]);
        } else if (std::strcmp(argv[i], "--indices") == 0) {
            options.indices = true;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return usage();
        } else if (options.path.isEmpty()) {
            options.path = QString::fromLocal8Bit(argv[i]);
        } else {
            return usage();
        }
    }
    if (options.path.isEmpty()) return usage();

    // The reader is chosen by extension, as the viewer chooses it.
    const QString ext = orbelin::ExtractFileExt(options.path).toLower();
    if (ext == ".gif") return DecodeGif(options);
    if (ext == ".pcx") return DecodePcx(options);
    if (ext == ".wmf" || ext == ".emf") return DecodeMetafile(options);
    return DecodeStill(options);
}
