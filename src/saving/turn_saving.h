#pragma once
// Saving the turn the user gave a picture on view into its file, without loss: a JPEG's
// coefficients are turned by libjpeg-turbo (its EXIF orientation turned into the pixels and
// reset to upright), and a TIFF that stores an EXIF orientation has that orientation
// rewritten. (PNG and WebP orientations can be rewritten too, but the viewer does not read
// them back, so it does not save turns into them.) A file is never written over: the new one is
// written beside it and renamed over it, so a failure leaves it as it was.

#include <QByteArray>
#include <QSize>
#include <QString>

#include <stdexcept>

namespace orbelin::saving {

// Raised with a text for the user when a turn cannot be saved.
class TurnError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A JPEG whose sides are not whole blocks cannot be turned exactly: trimming the partial
// blocks would give a picture of trimmedSize.
class PartialBlocksError : public TurnError {
public:
    PartialBlocksError(const std::string& text, QSize trimmed)
        : TurnError(text), trimmedSize(trimmed) {}
    QSize trimmedSize;
};

enum class PartialBlocks { Refuse, Trim };

// The EXIF orientation (1 to 8) that shows a picture stored at `stored` turned by quarters
// clockwise from how `stored` shows it.
int turnedOrientation(int stored, int quarters);

// The JPEG turned by quarters clockwise from how it is shown (its EXIF orientation applied),
// its EXIF orientation then upright. Markers are kept. Raises PartialBlocksError when its
// sides are not whole blocks and partial is Refuse, TurnError for data libjpeg-turbo refuses.
QByteArray turnJpeg(const QByteArray& jpeg, int quarters, PartialBlocks partial);

// The file's bytes with the orientation of its EXIF block (a PNG's eXIf chunk, a WebP's EXIF
// chunk, a TIFF's first directory) turned by quarters clockwise, rewritten in place. Raises
// TurnError when the file stores no orientation to rewrite.
QByteArray turnStoredOrientation(const QByteArray& file, int quarters);

// The whole turn for the file at path: a JPEG turned losslessly, a TIFF by its stored
// orientation (other formats are refused); then written beside the file and renamed over it. Raises
// TurnError (and PartialBlocksError, as turnJpeg does) and leaves the file untouched on any
// failure.
void saveTurn(const QString& path, int quarters, PartialBlocks partial);

} // namespace orbelin::saving
