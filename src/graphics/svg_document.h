#pragma once
// An SVG drawing made safe to hand to Qt SVG: inflated within a budget, with every reference
// to something outside the text replaced by the bytes we chose to read ourselves. Qt SVG never
// sees a path, so it never opens a file.
//
// The reference rules (those of librsvg):
// - `data:` pictures stay, when their declared size fits the pixel limit and, together, the
//   embedded-picture budget; never a drawing inside a drawing (it would follow its own
//   references).
// - A relative path is resolved against the drawing's own folder, and read only when it names
//   a regular file in that folder or below it, after symbolic links are followed: a path with a
//   `..` part is refused outright, as are absolute paths, URLs of any scheme (`file:`, `http:`),
//   devices, FIFOs, sockets and anything under /proc, /sys or /dev. A refused path is never
//   opened. A file that is missing simply does not show.
// - The picture a file holds is embedded as a `data:` URI of its bytes, under the same budget.
// - Processing instructions (`xml-stylesheet` reads a file), the DTD (its entities are
//   already expanded) and comments are dropped; a link (`<a href>`) is kept, Qt does not follow
//   it; any other element's reference that is not to a part of the drawing (`#id`) is dropped.
//
// Runs on any thread: uses no GUI object.

#include <QByteArray>
#include <QSize>
#include <QString>

#include <cstdint>

namespace orbelin {

// Text a drawing may hold once inflated, and the bytes one referenced file may have.
inline constexpr qint64 kMaxDrawingTextBytes = qint64(64) << 20;
// Pixels (at 4 bytes each) all embedded and referenced pictures of one drawing may hold.
inline constexpr qint64 kMaxEmbeddedPictureBytes = qint64(512) << 20;

// The drawing's text: data inflated when they are gzip (SVGZ), as they are otherwise. Raises
// PictureError past kMaxDrawingTextBytes, or for damaged compressed data. With upTo, only the
// text's first upTo bytes (at most), and no error for the rest.
QByteArray InflateDrawing(const QByteArray& data, qint64 upTo = -1);

// The size the drawing's root element gives (width and height, or its viewBox), read from the
// first part of the text alone, in pixels as Qt SVG counts them: what loading needs without
// parsing the drawing. Raises PictureError when the text does not start as an SVG drawing.
QSize DrawingSize(const QByteArray& data);

struct SafeDrawing {
    QByteArray text;      // to hand to QSvgRenderer
    bool refused = false; // a reference broke the rules or the budget, and is not shown
};

// Rewrites text by the rules above; folder is the drawing's own (empty: none, every file
// reference is refused). Raises PictureError when the text is not well-formed XML.
SafeDrawing MakeSafeDrawing(const QByteArray& text, const QString& folder);

} // namespace orbelin
