#pragma once
// The two metafile kinds: their headers, read once at load, and their playback.

#include "metafile/record_reader.h"

#include <QByteArray>
#include <QRectF>

class QPainter;

namespace orbelin::metafile {

struct WmfHeader {
    bool placeable = false;
    QRectF device;        // device units: the bounding box, or the window of a plain file
    QRectF picture;       // what Draw scales into its rectangle: the bounds of what is drawn
    int unitsPerInch = 0; // placeable files only
    std::size_t firstRecord = 0;
    int objects = 0; // object-table size the header asks for
};

struct EmfHeader {
    QRectF frame;   // 0.01 mm
    QRectF picture; // reference-device pixels the frame covers
    double pixelsPerMmX = 0, pixelsPerMmY = 0;
};

// Both raise PictureError with a readable text for unusable headers.
WmfHeader ReadWmfHeader(Reader file);
EmfHeader ReadEmfHeader(Reader file);

bool LooksLikeEmf(Reader file);

// Draw the records into target on painter; a bad record ends the playback, keeping what
// was drawn.
void PlayWmf(QPainter& painter, Reader file, const WmfHeader& header, const QRectF& target);
// The device-unit bounds of everything the records draw (empty when nothing is).
QRectF MeasureWmf(Reader file, const WmfHeader& header);
void PlayEmf(QPainter& painter, Reader file, const EmfHeader& header, const QRectF& target);

} // namespace orbelin::metafile
