#pragma once
// Where a stored window placement goes on the screens that are there now: a placement stored
// under another scale factor, or before a monitor was unplugged, must not leave the window
// off the screen.

#include <QList>
#include <QRect>

namespace orbelin {

// A window's outer bounds as stored: any whole numbers, so no QRect, whose right edge could
// overflow.
struct WindowBounds {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const WindowBounds&) const = default;
};

// The bounds shrunk to the available area of one screen and moved inside it: the screen
// that holds most of the bounds, else the first one (the primary). Bounds that fit come back
// unchanged; with no screens at all, so do the bounds.
WindowBounds placeOnScreens(const WindowBounds& stored, const QList<QRect>& availableAreas);

// The present screens' areas free of panels and docks, the primary screen's first.
QList<QRect> availableScreenAreas();

} // namespace orbelin
