#pragma once
// What is on view, as the status bar tells it: the file, its place in the list, the picture's
// facts, and why the last file did not open. Plain values, made by the viewing controller and
// put into words by status_texts.h.

#include <QSize>
#include <QString>

#include <exception>
#include <optional>

namespace orbelin {
class Graphic;
}

namespace orbelin::viewing {

// Why a file did not open.
struct LoadFailure {
    enum class Kind {
        NotFound,
        NoPermission,
        EmptyFile,
        UnknownType,
        WrongFormat,
        Truncated,
        Other
    };
    Kind kind = Kind::Other;
    // WrongFormat: the format the extension names ("JPEG"); UnknownType: the extension
    // (".txt"), or the file's name when it has none.
    QString format;
    // Truncated: rows decoded before the data ran out, of rows; -1 when the reader cannot tell.
    int rowsRead = -1;
    int rows = -1;
    // Other: the reader's own (English) text.
    QString text;

    bool operator==(const LoadFailure&) const = default;
};

// Looks at the file first (missing, unreadable, empty), then at what its reader raised.
LoadFailure classifyFailure(const QString& path, const std::exception& error);

// The picture on view.
struct PictureFacts {
    QSize size;           // natural size in pixels
    int bitsPerPixel = 0; // as the file stores them; 0 when not known
    bool grey = false;
    bool vector = false; // drawn from shapes: no depth
    int frames = 1;
    int page = 0, pages = 1; // the page on view, from 0, of a file that holds several
    qint64 fileBytes = -1;   // -1 when not known
    int zoomPercent = 100;
    QString note; // what of the picture is not shown, in the reader's words; empty: nothing
    // The picture's colour space when it is not sRGB ("Display P3", "Adobe RGB", "ICC",
    // "HDR PQ"); empty for sRGB.
    QString colourSpace;
    // Why the picture's colour profile is not used, in the reader's words; empty: it is.
    QString colourIgnored;

    bool operator==(const PictureFacts&) const = default;
};

// Size, depth and frames of a loaded graphic; the caller adds the file size and the zoom.
PictureFacts factsOf(const Graphic& graphic);

struct OnView {
    QString fileName;  // the name of the file on view, without its folder; empty: none
    bool gone = false; // that file is no longer there (deleted since it opened)
    int place = -1;    // its entry in the file list, from 0; -1 when the list does not show it
    int count = 0;     // the file list's entries
    std::optional<PictureFacts> picture; // empty when no picture is in sight
    std::optional<LoadFailure> failure;  // set while the last file tried has not opened

    bool operator==(const OnView&) const = default;
};

} // namespace orbelin::viewing
