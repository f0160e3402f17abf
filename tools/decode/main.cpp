// orbelin-decode FILE [--out PREFIX] [--indices] [--upright] [--fit WxH]
//                [--colour PROFILE.icc|srgb|none]
//                [--composed [--backdrop RRGGBB] [--screen-bpp N]]
#include "decode.h"

#include "graphics/format_sniff.h"
#include "graphics/graphics.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace orbelin::decode;

namespace {

// The reader the viewer opens a file with: its extension's, unless the file's bytes are plainly
// another format it reads. A ".pcx" file is always read as PCX, as the viewer reads it.
std::string ReaderFormat(const QString& path) {
    // mid(1) drops the dot, so ".gif" is looked up as "gif".
    const std::string ext = orbelin::lowerFileExtension(path).mid(1).toStdString();
    const std::string byName(orbelin::FormatOfExtension(ext));
    if (byName == "pcx") return byName;
    QFile f(path);
    QByteArray head;
    // A file that cannot be opened leaves head empty; the failure is not reported here but left to
    // the decoder, which opens the file again.
    if (f.open(QIODevice::ReadOnly)) head = f.read(qint64(orbelin::kSniffBytes));
    const std::string_view sniffed = orbelin::SniffPictureFormat(
        reinterpret_cast<const unsigned char*>(head.constData()), std::size_t(head.size()));
    // Bytes that look like PCX do not override the name: a ".bmp" file sniffed as PCX still goes
    // by its extension.
    return sniffed.empty() || sniffed == "pcx" ? byName : std::string(sniffed);
}

// Returns 2, apart from the decoders' 0 and 1, and prints nothing on stdout.
int usage() {
    std::fprintf(stderr, "usage: orbelin-decode FILE [--out PREFIX] [--indices] [--upright]\n"
                         "       [--fit WxH] [--colour PROFILE.icc|srgb|none]\n"
                         "       [--composed [--backdrop RRGGBB] [--screen-bpp N]]\n");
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
            // The increment steps onto the option's value, so the loop does not see it as an
            // argument of its own. A value may therefore begin with a dash.
            if (++i >= argc) return usage();
            options.outPrefix = QString::fromLocal8Bit(argv[i]);
        } else if (std::strcmp(argv[i], "--indices") == 0) {
            options.indices = true;
        } else if (std::strcmp(argv[i], "--upright") == 0) {
            options.upright = true;
        } else if (std::strcmp(argv[i], "--fit") == 0) {
            if (++i >= argc) return usage();
            const QStringList sides = QString::fromLatin1(argv[i]).split('x');
            bool w = false, h = false;
            if (sides.size() == 2) options.fit = QSize(sides[0].toInt(&w), sides[1].toInt(&h));
            // Both flags stay false unless there are exactly two parts, so "640" fails and
            // "640x480" passes. Zero or negative sides are refused too, which leaves an empty fit
            // to mean that none was asked for.
            if (!w || !h || options.fit.isEmpty()) return usage();
        } else if (std::strcmp(argv[i], "--colour") == 0) {
            if (++i >= argc) return usage();
            // "none" becomes the empty string, which SetColourTarget takes as no conversion.
            options.colour =
                std::strcmp(argv[i], "none") == 0 ? QString() : QString::fromLocal8Bit(argv[i]);
        } else if (std::strcmp(argv[i], "--composed") == 0) {
            options.composed = true;
        } else if (std::strcmp(argv[i], "--backdrop") == 0) {
            if (++i >= argc) return usage();
            bool ok = false;
            options.backdrop = QString::fromLatin1(argv[i]).toUInt(&ok, 16);
            // The length check refuses short forms: "FF8000" is accepted, "F80" is not.
            if (!ok || std::strlen(argv[i]) != 6) return usage();
        } else if (std::strcmp(argv[i], "--screen-bpp") == 0) {
            if (++i >= argc) return usage();
            options.screenBpp = std::atoi(argv[i]);
            // atoi gives 0 for text that is not a number, so this test refuses that as well.
            if (options.screenBpp <= 0) return usage();
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            // Reached by unknown options; a lone "-" has no second character and is taken as the
            // file name.
            return usage();
        } else if (options.path.isEmpty()) {
            options.path = QString::fromLocal8Bit(argv[i]);
        } else {
            return usage();
        }
    }
    if (options.path.isEmpty()) return usage();

    const std::string format = ReaderFormat(options.path);
    // Only GIF looks at the composed flag; the other readers ignore it.
    if (format == "gif") return options.composed ? DecodeGifComposed(options) : DecodeGif(options);
    if (format == "pcx") return DecodePcx(options);
    if (format == "wmf" || format == "emf") return DecodeMetafile(options);
    // Everything else lands here, including names no reader above claims, so an unsupported file
    // is reported by the picture container's own error.
    return DecodeStill(options);
}
