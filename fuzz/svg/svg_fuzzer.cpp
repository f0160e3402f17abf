// Feeds arbitrary bytes to the SVG graphic as a file in a folder of its own, as the viewer
// drives it (drive_graphic.h): the references are made safe by the rules of svg_document.h and
// the drawing parsed and drawn. Beside the file: a picture it may show, one in a folder below,
// a link to a file outside, and a FIFO no one writes to, which a reader that broke the rules
// and opened it would wait on for ever (the fuzzer's timeout reports it).
#include "drive_graphic.h"
#include "graphics/library_graphics.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

QString folder;

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    static QTemporaryDir dir;
    folder = dir.path();
    QImage red(4, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    red.save(folder + "/red.png");
    QDir(folder).mkdir("below");
    red.save(folder + "/below/red.png");
    QFile::link("/etc/passwd", folder + "/outside.png");
    ::mkfifo(QFile::encodeName(folder + "/fifo.png").constData(), 0600);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const QString path = folder + "/drawing.svg";
    writeFile(path, QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    try {
        orbelin::SvgGraphic drawing;
        drawing.LoadFromFile(path);
        fuzzing::detail::decode(drawing, 1 + (data[0] & 0x0f), (data[0] & 0x40) != 0);
    } catch (const orbelin::PictureError&) {
    }
    return 0;
}
