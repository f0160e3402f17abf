#pragma once
// Files the window tests put in their folders.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

namespace orbelin::testing {

// A one-colour picture, always written as BMP: Qt picks the writer by suffix, and
// upper-case or odd names would otherwise find none.
inline QString writePicture(const QString& folder, const QString& name, int w, int h,
                            QColor colour = Qt::darkCyan) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    const QString path = QDir(folder).filePath(name);
    EXPECT_TRUE(img.save(path, "BMP")) << qPrintable(path);
    return path;
}

inline QString writeFile(const QString& folder, const QString& name, const QByteArray& bytes) {
    QFile f(QDir(folder).filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(f.fileName());
    f.write(bytes);
    return f.fileName();
}

} // namespace orbelin::testing
