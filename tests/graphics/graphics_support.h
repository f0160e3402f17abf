#pragma once
// Helpers for the graphics tests: an application object, pictures made on the spot and
// encoded with libjpeg's own compressor, and a recorder of progress reports.

#include "graphics/graphics.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <vector>

namespace orbelin::test {

// The application object every test needs (offscreen); made once.
void EnsureApp();

// A smooth colour picture with some hard edges, the same for the same size.
QImage MakePicture(int width, int height, bool grey = false);

struct JpegRecipe {
    int quality = 90;
    bool progressive = false;
    bool grey = false;
};
// Encodes picture (RGB888 or Grayscale8) with libjpeg.
QByteArray EncodeJpeg(const QImage& picture, const JpegRecipe& recipe = {});

// Encodes four bytes a pixel (C, M, Y, K, as stored) as a CMYK JPEG.
QByteArray EncodeCmykJpeg(const QImage& cmyk);

// Decodes with libjpeg directly, default settings (accurate integer transform, block
// smoothing, fancy upsampling), 24-bit or grey.
QImage ReferenceDecode(const QByteArray& jpeg);

struct ProgressRecord {
    ProgressStage stage;
    int percent;
    bool redrawNow;
    ProgressRect r;
};

// Records the reports of a graphic and whether it has ended.
struct ProgressLog {
    std::vector<ProgressRecord> reports;
    std::vector<std::string> errors;
    void Attach(Graphic& graphic);
    bool Ended() const;
};

// Runs the event loop until log says the decode has ended; fails the test after a minute.
bool WaitForEnd(const ProgressLog& log);

// The first pixel where a and b differ, as a message; empty when they are equal.
std::string FirstDifference(const QImage& a, const QImage& b);
// Mean absolute difference per channel of two pictures of one size.
double MeanDifference(const QImage& a, const QImage& b);

const char* StageName(ProgressStage stage);

} // namespace orbelin::test
