// Loads any bytes as a metafile (WMF or EMF, chosen by content) and plays it into a small
// picture; a load may raise, nothing may crash, hang or read outside the data.
#include "metafile/metafile.h"

#include <QGuiApplication>
#include <QPainter>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    orbelin::MetafileGraphic picture;
    try {
        picture.LoadFromData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const orbelin::PictureError&) {
        return 0;
    }
    QImage image(48, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    picture.Draw(painter, QRect(2, 3, 40, 33));
    return 0;
}
