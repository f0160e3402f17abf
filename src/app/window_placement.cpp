/*
 * Fits stored window bounds onto the screens at hand. placeOnScreens picks the area with the
 * largest overlap, then fits each axis into it on its own. The order of the list from
 * availableScreenAreas matters, since its first entry is the fallback.
 */
#include "app/window_placement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstdint>

namespace orbelin {
namespace {

// The area two rectangles share, in 64 bits: the stored bounds may be any numbers.
std::int64_t commonArea(const WindowBounds& b, const QRect& area) {
    const std::int64_t left = std::max<std::int64_t>(b.left, area.left());
    const std::int64_t top = std::max<std::int64_t>(b.top, area.top());
    // Ends are exclusive, start plus length, because QRect::right() is one less. Widening comes
    // before the sum, so it cannot overflow int.
    const std::int64_t right = std::min<std::int64_t>(std::int64_t(b.left) + b.width,
                                                      std::int64_t(area.left()) + area.width());
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t(b.top) + b.height,
                                                       std::int64_t(area.top()) + area.height());
    return right > left && bottom > top ? (right - left) * (bottom - top) : 0;
}

// One side: at most as long as the area's, then moved so that it ends inside it.
void fitSide(int& start, int& length, int areaStart, int areaLength) {
    // Length goes first, as the range for start depends on it. An empty area still gives length 1.
    length = std::clamp(length, 1, std::max(1, areaLength));
    // With area 0 to 1920, start 1800 and length 400 give start 1520.
    start = std::clamp(start, areaStart, areaStart + std::max(0, areaLength - length));
}

} // namespace

WindowBounds placeOnScreens(const WindowBounds& stored, const QList<QRect>& availableAreas) {
    if (availableAreas.isEmpty()) return stored;
    QRect area = availableAreas.first();
    std::int64_t most = 0;
    for (const QRect& candidate : availableAreas) {
        const std::int64_t common = commonArea(stored, candidate);
        // Strictly greater, so ties keep the earlier area and no overlap keeps the first.
        if (common > most) {
            most = common;
            area = candidate;
        }
    }
    WindowBounds placed = stored;
    fitSide(placed.left, placed.width, area.left(), area.width());
    fitSide(placed.top, placed.height, area.top(), area.height());
    return placed;
}

QList<QRect> availableScreenAreas() {
    QList<QRect> areas;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary) areas << primary->availableGeometry();
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != primary) areas << screen->availableGeometry();
    return areas;
}

} // namespace orbelin
