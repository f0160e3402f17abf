#pragma once
// The printed page: where the picture goes and what the print job is called.

#include <QRect>
#include <QSize>
#include <QString>

namespace orbelin::printing {

// The picture's rectangle on a page of the given printable size, both in device pixels:
// three times the picture's size on screen, centred, halves going to the even neighbour.
// When that is larger than the page on either side it is shrunk to fit the page, its aspect
// and its centre kept.
QRect picturePlacement(QSize page, QSize picture);

// The print job's document name: "Orbelin: " and the selected file's full path as it is shown.
QString jobTitle(const QString& selectedPath);

} // namespace orbelin::printing
