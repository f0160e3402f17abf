/*
 * Carries out each fit, zoom, scroll and turn in one of two ways. PlacedZoom reads the view's
 * rectangle in the area, passes it through the geometry functions and sets the result as the
 * view's new rectangle, so the widget itself is its state. PercentZoom instead keeps its state in
 * the view, as a zoom and an origin, and changes those. While a placed view is out of sight,
 * several of PlacedZoom's methods do nothing until placeAsOpened() has centred it again.
 */
#include "viewing/view_zoom.h"

#include "core/rounding.h"
#include "widgets/picture_view.h"

#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace orbelin::viewing {

namespace {

// Where a view hides while the next picture loads: out of sight, left of the area.
constexpr int kOutOfSight = -5000;

} // namespace

// ---- the picture view, placed in the area ----

Placement PlacedZoom::placement() const {
    return {view_.x(), view_.y(), view_.width(), view_.height()};
}

void PlacedZoom::place(const Placement& p) {
    view_.setGeometry(p.left, p.top, p.width, p.height);
}

void PlacedZoom::centre() {
    // The one place that clears the flag, so placeAsOpened() must come through here before its
    // fitToArea(), which returns at once while the flag is set.
    outOfSight_ = false;
    view_.move(0, 0);
    view_.move(centreOffset(area_.width(), view_.width()),
               centreOffset(area_.height(), view_.height()));
}

void PlacedZoom::hide() {
    view_.move(kOutOfSight, view_.y());
    outOfSight_ = true;
}

void PlacedZoom::fit() {
    view_.setStretch(true);
    place(fitPictureView(placement(), area_.size(), aspectRatio_));
}

void PlacedZoom::zoomIn(double zoomStep) {
    place(zoomedIn(placement(), zoomStep));
}

void PlacedZoom::zoomOut(double zoomStep) {
    place(zoomedOut(placement(), zoomStep));
}

void PlacedZoom::drag(QPoint by) {
    view_.move(view_.x() + by.x(), view_.y());
    view_.move(view_.x(), view_.y() + by.y());
}

void PlacedZoom::placeAsOpened(FitRule rule) {
    // Sized before it is centred, because centre() works out the offsets from the view's current
    // width and height.
    view_.resize(view_.naturalSize());
    centre();
    if (rule == FitRule::EveryPicture)
        fitToArea();
    else if (rule == FitRule::Mark)
        fit();
}

void PlacedZoom::fitToArea() {
    if (outOfSight_) return;
    showNaturalSize();
    fit();
}

void PlacedZoom::zoomAbout(QPointF point, int steps, double zoomStep) {
    Placement p = placement();
    // The sign of steps picks the direction and its size the number of rounds; the view is moved
    // once, with the final rectangle.
    for (int i = 0; i < std::abs(steps); ++i)
        p = steps > 0 ? zoomedInAbout(p, zoomStep, point) : zoomedOutAbout(p, zoomStep, point);
    place(p);
}

void PlacedZoom::scaleAbout(QPointF point, double factor) {
    const Placement p = placement();
    const QSize size(roundHalfToEven(p.width * factor), roundHalfToEven(p.height * factor));
    place(resizedAbout(p, size, point));
}

void PlacedZoom::scrollBy(QPoint delta) {
    place(scrolled(placement(), area_.size(), delta));
}

void PlacedZoom::showNaturalSize() {
    if (outOfSight_) return;
    view_.resize(view_.naturalSize());
    centre();
}

void PlacedZoom::centreAtNaturalSize() {
    if (outOfSight_) return;
    place(centredIn(area_.size(), view_.naturalSize()));
}

void PlacedZoom::turn(int quarters, FitRule rule) {
    if (outOfSight_ || !view_.hasPicture()) return;
    const Placement before = placement();
    view_.turnBy(quarters);
    if (rule == FitRule::EveryPicture) {
        fitToArea();
        return;
    }
    if (rule == FitRule::Mark) {
        centre();
        fit();
        return;
    }
    // At the zoom it had, about its centre.
    const QSize size(before.width, before.height);
    // The remainder is compared with 0, not 1, because -1 % 2 is -1 in C++. A 600 × 400 view at
    // (100, 50) turned either way by one quarter becomes 400 × 600 about (400, 250).
    place(
        resizedAbout(before, quarters % 2 != 0 ? size.transposed() : size,
                     QPointF(before.left + before.width / 2.0, before.top + before.height / 2.0)));
}

QPointF PlacedZoom::zoomPoint(const QWidget* watched, QPointF at) const {
    // Only the widget's corner goes through whole pixels, so a fraction in the pointer's position
    // is kept.
    return at + QPointF(watched->mapTo(&area_, QPoint(0, 0)));
}

int PlacedZoom::zoomPercent() const {
    const QSize natural = view_.naturalSize();
    // Unstretched, the view draws the picture at its natural size whatever its own.
    const int drawn = view_.stretch() ? view_.width() : natural.width();
    // A stretched view 1500 wide over a picture 6000 wide gives 25; a picture without width gives
    // 100 instead of a division by zero.
    return natural.width() > 0 ? qRound(100.0 * drawn / natural.width()) : 100;
}

QSize PlacedZoom::drawnSize() const {
    return view_.size();
}

// ---- the view that covers the area, in whole percent ----

void PercentZoom::fitIfLarger() {
    if (view_.displayedHeight() > area_.height() || view_.displayedWidth() > area_.width())
        view_.fit();
}

void PercentZoom::placeAsOpened(FitRule rule) {
    if (rule != FitRule::None) fitIfLarger();
}

void PercentZoom::fitToArea() {
    // Set first, so that fitIfLarger() doesn't judge the picture by the zoom it had before.
    view_.setZoom(100);
    fitIfLarger();
}

void PercentZoom::zoomAbout(QPointF point, int steps, double zoomStep) {
    int zoom = view_.zoom();
    for (int i = 0; i < std::abs(steps); ++i) {
        // Whole percent: a step that rounds back to where it was moves by one percent.
        const int next =
            steps > 0 ? roundHalfToEven(zoom * zoomStep) : roundHalfToEven(zoom / zoomStep);
        // With a step of 1.1, 3 gives 3.3, which rounds to 3, so 4 is taken; going out, 4 rounds
        // back to 4, so 3 is taken. Zoom never drops below 1.
        zoom = steps > 0 ? std::max(next, zoom + 1) : std::max(1, std::min(next, zoom - 1));
    }
    resizeAbout(point, zoom);
}

void PercentZoom::scaleAbout(QPointF point, double factor) {
    // A pinch too slight to reach another whole percent is dropped: 100 times 1.004 rounds to 100,
    // and resizeAbout() returns.
    resizeAbout(point, std::max(1, roundHalfToEven(view_.zoom() * factor)));
}

void PercentZoom::resizeAbout(QPointF point, int zoom) {
    if (!view_.hasPicture() || zoom == view_.zoom()) return;
    const QSize natural = view_.naturalSize();
    const Placement before{view_.origin().x(), view_.origin().y(),
                           zoomedSide(natural.width(), view_.zoom()),
                           zoomedSide(natural.height(), view_.zoom())};
    // Must be worked out before setZoom(), since the old rectangle's sides come from the view's
    // current zoom.
    const Placement after = resizedAbout(
        before, QSize(zoomedSide(natural.width(), zoom), zoomedSide(natural.height(), zoom)),
        point);
    view_.setZoom(zoom);
    view_.setOrigin(QPoint(after.left, after.top));
}

void PercentZoom::scrollBy(QPoint delta) {
    view_.setOrigin(view_.origin() + delta);
}

void PercentZoom::showNaturalSize() {
    view_.setZoom(100);
    view_.setOrigin(QPoint(0, 0));
}

void PercentZoom::centreAtNaturalSize() {
    showNaturalSize();
    if (!view_.hasPicture()) return;
    // A side that fits stays where the view draws it; a larger one shows its middle.
    const Placement centred = centredIn(view_.clientArea().size(), view_.naturalSize());
    // In an area 800 wide, a picture 600 wide would start at 100 and gets 0, while one 1000 wide
    // keeps its -100.
    view_.setOrigin(QPoint(std::min(0, centred.left), std::min(0, centred.top)));
}

void PercentZoom::turn(int quarters, FitRule rule) {
    if (!view_.hasPicture()) return;
    view_.turnBy(quarters);
    placeAsOpened(rule);
}

QPointF PercentZoom::zoomPoint(const QWidget* watched, QPointF at) const {
    // Counted from the client area's corner: with that corner at (2, 2), a pointer at (50, 40) in
    // the view becomes (48, 38).
    return at + QPointF(watched->mapTo(&view_, QPoint(0, 0)) - view_.clientArea().topLeft());
}

int PercentZoom::zoomPercent() const {
    return view_.zoom();
}

QSize PercentZoom::drawnSize() const {
    const QSize natural = view_.naturalSize();
    return QSize(zoomedSide(natural.width(), view_.zoom()),
                 zoomedSide(natural.height(), view_.zoom()));
}

} // namespace orbelin::viewing
