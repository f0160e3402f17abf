/*
 * Carries out the drawing commands of metafile records on a QPainter. The drawing state lives in
 * dc_, which SaveDc and RestoreDc stack; drawing methods call Prepare to load its mapping and
 * raster operation into the painter, then draw or, when measure_ is set, just add their bounds to
 * it. Between BeginPath and FillPath, SelectClipPath or AbortPath, lines and shapes collect in
 * path_ instead. Drawing coordinates are logical and are mapped when used, but clips are stored in
 * target coordinates, so later mapping changes leave them where they are.
 */
#include "metafile/player.h"

#include <QFontMetricsF>
#include <QPaintEngine>

#include <algorithm>
#include <cmath>

namespace orbelin::metafile {
namespace {

enum {
    R2_BLACK = 1,
    R2_NOTCOPYPEN = 4,
    R2_NOT = 6,
    R2_XORPEN = 7,
    R2_MASKPEN = 9,
    R2_NOP = 11,
    R2_MERGEPEN = 15,
    R2_WHITE = 16
};
enum { PS_NULL = 5, BS_NULL = 1, BS_HATCHED = 2 };
enum { ETO_OPAQUE = 2, ETO_CLIPPED = 4, ETO_GLYPH_INDEX = 0x10 };
// TA_CENTER contains the TA_RIGHT bit and TA_BASELINE the TA_BOTTOM bit, so alignment has to be
// masked with the wider value and compared whole, not tested bit by bit.
enum { TA_UPDATECP = 1, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24 };
enum { RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5 };
enum : std::uint32_t {
    BLACKNESS = 0x00000042,
    WHITENESS = 0x00FF0062,
    PATCOPY = 0x00F00021,
    PATINVERT = 0x005A0049,
    DSTINVERT = 0x00550009,
    NOTSRCCOPY = 0x00330008,
    SRCAND = 0x008800C6,
    SRCPAINT = 0x00EE0086,
    SRCINVERT = 0x00660046,
    DSTCOPY = 0x00AA0029
};
constexpr int kHalftone = 4;
// Upper bound for font sizes, which otherwise grow with the file's font height and mapping.
constexpr double kMaxFontPixels = 4000;

bool Finite(const QTransform& t) {
    return std::isfinite(t.m11()) && std::isfinite(t.m12()) && std::isfinite(t.m21()) &&
           std::isfinite(t.m22()) && std::isfinite(t.dx()) && std::isfinite(t.dy());
}

Qt::BrushStyle HatchStyle(std::uint32_t hatch) {
    switch (hatch) {
    case 0:
        return Qt::HorPattern;
    case 1:
        return Qt::VerPattern;
    case 2:
        return Qt::FDiagPattern;
    case 3:
        return Qt::BDiagPattern;
    case 4:
        return Qt::CrossPattern;
    default:
        return Qt::DiagCrossPattern;
    }
}

// The low four bits hold the dash pattern; MakePen reads cap and join from the higher bits of the
// same value.
Qt::PenStyle DashStyle(std::uint32_t style) {
    switch (style & 0xF) {
    case 1:
        return Qt::DashLine;
    case 2:
    case 8:
        return Qt::DotLine;
    case 3:
        return Qt::DashDotLine;
    case 4:
        return Qt::DashDotDotLine;
    default:
        return Qt::SolidLine;
    }
}

// Normalized because record rectangles may have their corners in either order, giving negative
// sizes.
QPainterPath RectPath(const QRectF& r) {
    QPainterPath p;
    p.addRect(r.normalized());
    return p;
}

} // namespace

// Red is in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
QColor ColorRef(std::uint32_t value) {
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// Indexes 0 to 4 run from white to black and 5 paints nothing; other indexes yield a default
// BrushDef.
BrushDef StockBrush(int index) {
    static const int greys[] = {255, 192, 128, 64, 0};
    BrushDef b;
    if (index >= 0 && index <= 4) b.colour = QColor(greys[index], greys[index], greys[index]);
    if (index == 5) b.style = BS_NULL;
    return b;
}

PenDef StockPen(int index) {
    PenDef p;
    if (index == 6) p.colour = Qt::white;
    if (index == 8) p.style = PS_NULL;
    return p;
}

Player::Player(QPainter& painter, const QRectF& picture, const QRectF& target)
    : painter_(painter), targetRect_(target) {
    // An empty picture side gives scale 0, which collapses the drawing instead of dividing by
    // zero.
    const double sx = picture.width() != 0 ? target.width() / picture.width() : 0;
    const double sy = picture.height() != 0 ? target.height() / picture.height() : 0;
    // Qt applies the left factor first: move the picture's corner to the origin, scale, then move
    // to the target. With picture (100, 0, 200x100) and target (10, 10, 100x50), the point (300,
    // 100) becomes (200, 100), then (100, 50), then (110, 60).
    deviceToTarget_ = QTransform::fromTranslate(-picture.x(), -picture.y()) *
                      QTransform::fromScale(sx, sy) *
                      QTransform::fromTranslate(target.x(), target.y());
    painter_.save();
    // clipPath() answers in the painter's current coordinates, so the transform is reset first to
    // get the caller's clip in target coordinates.
    painter_.setTransform(QTransform());
    baseClip_ = RectPath(target);
    if (painter_.hasClipping()) baseClip_ = baseClip_->intersected(painter_.clipPath());
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
    // Raster operations depend on the paint engine; without them Prepare and Blit fall back to
    // plain painting or leave the operation out.
    rasterOps_ =
        painter_.paintEngine() && painter_.paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    ApplyClip();
}

Player::~Player() {
    painter_.restore();
}

// Adds a shape's target bounds to the measurement. It maps through the painter's transform, so
// Prepare must have run. A stroke widens the box by half the pen, at least half a pixel: this
// gives a horizontal line some height, as a box without area is not counted. The clip is taken by
// its bounding box, not its exact outline.
void Player::Note(const QRectF& logical, bool stroke) {
    QRectF r = painter_.transform().mapRect(logical.normalized());
    if (stroke) {
        const double half = std::max(0.5, dc_.pen.width * TargetScale() / 2);
        r.adjust(-half, -half, half, half);
    }
    if (dc_.clip) r = r.intersected(dc_.clip->boundingRect());
    if (r.isValid()) *measure_ |= r;
}

// Applied left to right: the world transform, the page mapping, then device units to the target.
QTransform Player::LogicalToTarget() const {
    return dc_.world * PageTransform() * deviceToTarget_;
}

// One scale for both axes, the square root of the area factor: 2 across and 8 down gives 4. An
// unusable mapping gives 0, on which Text gives up.
double Player::TargetScale() const {
    const QTransform t = LogicalToTarget();
    const double det = t.m11() * t.m22() - t.m12() * t.m21();
    return std::isfinite(det) ? std::sqrt(std::abs(det)) : 0.0;
}

// Must run before each drawing step that relies on the mapping, since ApplyClip and SetPixel leave
// the painter with an identity transform. A mapping with infinite or undefined terms is replaced
// by one that shrinks everything to a point.
void Player::Prepare() {
    const QTransform t = LogicalToTarget();
    painter_.setTransform(Finite(t) ? t : QTransform::fromScale(0, 0));
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    // Modes not listed draw as a plain copy. R2_BLACK, R2_WHITE and R2_NOP need no composition
    // mode because MakePen and MakeBrush handle them through the colour or by returning no pen or
    // brush.
    if (rasterOps_) {
        switch (dc_.rop2) {
        case R2_NOTCOPYPEN:
            mode = QPainter::RasterOp_NotSource;
            break;
        case R2_NOT:
            mode = QPainter::RasterOp_NotDestination;
            break;
        case R2_XORPEN:
            mode = QPainter::RasterOp_SourceXorDestination;
            break;
        case R2_MASKPEN:
            mode = QPainter::RasterOp_SourceAndDestination;
            break;
        case R2_MERGEPEN:
            mode = QPainter::RasterOp_SourceOrDestination;
            break;
        default:
            break;
        }
    }
    painter_.setCompositionMode(mode);
    // Raster operations mix pixels; smoothing would mix them twice.
    painter_.setRenderHint(QPainter::Antialiasing, mode == QPainter::CompositionMode_SourceOver);
    painter_.setBackgroundMode(dc_.bkMode == 2 ? Qt::OpaqueMode : Qt::TransparentMode);
    painter_.setBackground(dc_.bkColour);
}

// Both paths are in target coordinates, hence the identity transform. Starting from baseClip_
// keeps the metafile from widening its clip beyond the target or the clip the painter came with.
void Player::ApplyClip() {
    painter_.setTransform(QTransform());
    QPainterPath clip = *baseClip_;
    if (dc_.clip) clip = clip.intersected(*dc_.clip);
    painter_.setClipPath(clip);
}

QPen Player::MakePen() const {
    const PenDef& d = dc_.pen;
    if ((d.style & 0xF) == PS_NULL || dc_.rop2 == R2_NOP) return Qt::NoPen;
    QColor colour = d.colour;
    if (dc_.rop2 == R2_BLACK) colour = Qt::black;
    if (dc_.rop2 == R2_WHITE) colour = Qt::white;
    QPen pen(colour);
    pen.setStyle(DashStyle(d.style));
    // Pens thinner than a target pixel are drawn one pixel wide so they stay visible: width 3 at
    // scale 0.25 would be 0.75 pixels. A cosmetic pen ignores the transform; a wider one scales
    // with it.
    if (d.width <= 0 || d.width * TargetScale() < 1.0) {
        pen.setCosmetic(true);
        pen.setWidthF(1.0);
    } else {
        pen.setWidthF(d.width);
    }
    const std::uint32_t cap = d.style & 0xF00, join = d.style & 0xF000;
    pen.setCapStyle(cap == 0x100 ? Qt::SquareCap : cap == 0x200 ? Qt::FlatCap : Qt::RoundCap);
    pen.setJoinStyle(join == 0x1000   ? Qt::BevelJoin
                     : join == 0x2000 ? Qt::MiterJoin
                                      : Qt::RoundJoin);
    return pen;
}

QBrush Player::MakeBrush(const BrushDef& def) const {
    if (def.style == BS_NULL || dc_.rop2 == R2_NOP) return Qt::NoBrush;
    QColor colour = def.colour;
    if (dc_.rop2 == R2_BLACK) colour = Qt::black;
    if (dc_.rop2 == R2_WHITE) colour = Qt::white;
    if (def.style == BS_HATCHED) return QBrush(colour, HatchStyle(def.hatch));
    if (def.style >= 3 && def.style <= 6 && !def.pattern.isNull()) {
        QBrush brush(def.pattern);
        // Patterns repeat in device pixels whatever the mapping.
        bool invertible = false;
        // The painter's transform also acts on the brush, so the inverse of its scale and rotation
        // cancels that part. The translation is left out, which anchors the tiles where the
        // logical origin lands.
        const QTransform inv = LogicalToTarget().inverted(&invertible);
        if (invertible)
            brush.setTransform(QTransform(inv.m11(), inv.m12(), inv.m21(), inv.m22(), 0, 0));
        return brush;
    }
    // Pattern styles that carry no image end up here too, as a solid brush.
    return QBrush(colour);
}

// Common end of the closed shapes, arcs and curves. Inside a path bracket, fill and stroke are
// ignored, because FillPath decides them later for the whole path. The fill rule is likewise taken
// from the state at drawing time.
void Player::Shape(const QPainterPath& shape, bool fill, bool stroke) {
    if (inPath_) {
        path_.addPath(shape);
        figureOpen_ = false;
        return;
    }
    QPainterPath p = shape;
    p.setFillRule(dc_.polyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
    Prepare();
    if (measure_) {
        Note(p.controlPointRect(), stroke);
        return;
    }
    painter_.setBrush(fill ? MakeBrush(dc_.brush) : QBrush(Qt::NoBrush));
    painter_.setPen(stroke ? MakePen() : QPen(Qt::NoPen));
    painter_.drawPath(p);
}

void Player::SaveDc() {
    if (saved_.size() < kMaxSavedStates) saved_.push_back(dc_);
}

// A negative number counts back from the newest saved state, a positive one from the oldest,
// starting at 1. With three saved, -1 picks index 2 and 2 picks index 1. The restored state and
// those saved after it are dropped; 0 or a number out of range changes nothing.
void Player::RestoreDc(int which) {
    const std::int64_t n = static_cast<std::int64_t>(saved_.size());
    const std::int64_t index = which < 0 ? n + which : std::int64_t(which) - 1;
    if (which == 0 || index < 0 || index >= n) return;
    dc_ = saved_[static_cast<std::size_t>(index)];
    saved_.resize(static_cast<std::size_t>(index));
    // The clip is part of the restored state, but the painter still has the old one.
    ApplyClip();
}

// Objects are copied into dc_, so the selection does not depend on the object living on. A region
// has no slot of its own: it replaces the clip, mapped as the mapping stands now.
void Player::SelectObject(const GdiObject& object) {
    if (const auto* pen = std::get_if<PenDef>(&object))
        dc_.pen = *pen;
    else if (const auto* brush = std::get_if<BrushDef>(&object))
        dc_.brush = *brush;
    else if (const auto* font = std::get_if<FontDef>(&object))
        dc_.font = *font;
    else if (const auto* region = std::get_if<RegionObject>(&object))
        CombineClip(LogicalToTarget().map(region->area), RGN_COPY);
}

// ---- lines and shapes

void Player::PathContinue() {
    // The figure is started when a segment is really added, so a MoveTo alone leaves nothing in
    // the path, and successive segments join into one figure.
    if (!figureOpen_) {
        path_.moveTo(dc_.current);
        figureOpen_ = true;
    }
}

void Player::MoveTo(QPointF p) {
    dc_.current = p;
    figureOpen_ = false;
}

void Player::LineTo(QPointF p) {
    if (inPath_) {
        PathContinue();
        path_.lineTo(p);
    } else {
        Prepare();
        if (measure_) {
            Note(QRectF(dc_.current, p), true);
        } else {
            painter_.setPen(MakePen());
            painter_.drawLine(dc_.current, p);
        }
    }
    // Also moved in a path or while measuring, since following records start from here.
    dc_.current = p;
}

// Neither starts from nor moves the current position, unlike PolylineTo. In a path it forms its
// own figure, and the next LineTo begins a new one at dc_.current.
void Player::Polyline(const QPolygonF& points) {
    if (points.size() < 2) return;
    if (inPath_) {
        path_.moveTo(points[0]);
        for (qsizetype i = 1; i < points.size(); ++i)
            path_.lineTo(points[i]);
        figureOpen_ = false;
        return;
    }
    Prepare();
    if (measure_) return Note(points.boundingRect(), true);
    painter_.setPen(MakePen());
    painter_.drawPolyline(points);
}

void Player::PolylineTo(const QPolygonF& points) {
    if (points.isEmpty()) return;
    QPolygonF line;
    line << dc_.current << points;
    if (inPath_) {
        PathContinue();
        for (const QPointF& p : points)
            path_.lineTo(p);
    } else {
        Prepare();
        if (measure_) {
            Note(line.boundingRect(), true);
        } else {
            painter_.setPen(MakePen());
            painter_.drawPolyline(line);
        }
    }
    dc_.current = points.back();
}

// Curves take three points each, after a start that is either the current position or points[0]. A
// leftover incomplete group is ignored: eight points with their own start make two curves from
// points 0 to 6. Only the fromCurrent form moves the current position.
void Player::PolyBezier(const QPolygonF& points, bool fromCurrent) {
    const qsizetype first = fromCurrent ? 0 : 1;
    if (points.size() < first + 3) return;
    if (inPath_) {
        if (fromCurrent)
            PathContinue();
        else
            path_.moveTo(points[0]);
    }
    QPainterPath p(fromCurrent ? dc_.current : points[0]);
    // In a bracket the curves go straight into path_, so that they continue its open figure; p is
    // then unused.
    QPainterPath& out = inPath_ ? path_ : p;
    for (qsizetype i = first; i + 2 < points.size(); i += 3)
        out.cubicTo(points[i], points[i + 1], points[i + 2]);
    if (fromCurrent) dc_.current = out.currentPosition();
    if (inPath_)
        figureOpen_ = fromCurrent;
    else
        Shape(p, false, true);
}

// The polygons share one path so that the fill rule works across them: with alternate filling, a
// polygon inside another makes a hole.
void Player::Polygons(const std::vector<QPolygonF>& polygons) {
    QPainterPath p;
    for (const QPolygonF& poly : polygons) {
        if (poly.size() < 2) continue;
        p.addPolygon(poly);
        p.closeSubpath();
    }
    Shape(p, true, true);
}

void Player::PolyPolyline(const std::vector<QPolygonF>& lines) {
    for (const QPolygonF& line : lines)
        Polyline(line);
}

void Player::Rectangle(const QRectF& r) {
    Shape(RectPath(r), true, true);
}

void Player::RoundRect(const QRectF& r, QSizeF corner) {
    QPainterPath p;
    // The corner is given as a whole ellipse, while Qt wants radii: 20 by 10 becomes 10 and 5.
    p.addRoundedRect(r.normalized(), std::abs(corner.width()) / 2, std::abs(corner.height()) / 2);
    Shape(p, true, true);
}

void Player::Ellipse(const QRectF& r) {
    QPainterPath p;
    p.addEllipse(r.normalized());
    Shape(p, true, true);
}

void Player::ArcFamily(ArcKind kind, const QRectF& box, QPointF start, QPointF end) {
    const QRectF r = box.normalized();
    const double rx = r.width() / 2, ry = r.height() / 2;
    if (rx <= 0 || ry <= 0) return;
    const QPointF c = r.center();
    // The radial lines through start and end cut the ellipse at these parametric angles.
    auto angle = [&](QPointF p) {
        // Dividing by the radii turns the ellipse into a circle, and y is negated because Qt
        // counts angles counterclockwise while y grows downward. In a 200x100 box at the origin,
        // the point (200, 0) gives 45 degrees, although its radial line is flatter.
        return std::atan2(-(p.y() - c.y()) / ry, (p.x() - c.x()) / rx) * 180.0 / M_PI;
    };
    const double a1 = angle(start);
    // The difference lies between -360 and 360, so adding 720 keeps fmod's result from being
    // negative. From 90 to 0 degrees this gives 270 counterclockwise, or -90 when drawing
    // clockwise. Equal angles mean the whole ellipse, not an empty arc.
    double sweep = std::fmod(angle(end) - a1 + 720.0, 360.0);
    if (dc_.clockwise)
        sweep = sweep == 0 ? -360.0 : sweep - 360.0;
    else if (sweep == 0)
        sweep = 360.0;

    QPainterPath p;
    // arcTo joins the path's current point to the arc with a straight line. Starting a pie at the
    // centre thus gives its first edge, and ArcTo gets its line from the current position; the
    // other kinds start on the ellipse and get no extra line.
    if (kind == ArcKind::Pie)
        p.moveTo(c);
    else if (kind == ArcKind::ArcTo)
        p.moveTo(dc_.current);
    else
        p.arcMoveTo(r, a1);
    p.arcTo(r, a1, sweep);
    if (kind == ArcKind::ArcTo) dc_.current = p.currentPosition();
    if (kind == ArcKind::Chord || kind == ArcKind::Pie) p.closeSubpath();
    if (inPath_ && kind == ArcKind::ArcTo) {
        PathContinue();
        path_.connectPath(p);
        return;
    }
    Shape(p, kind == ArcKind::Chord || kind == ArcKind::Pie, true);
}

void Player::SetPixel(QPointF p, const QColor& colour) {
    Prepare();
    if (measure_) return Note(QRectF(p, QSizeF(0, 0)), false);
    // Fills one target pixel whatever the scale, so the point is mapped first and the transform
    // then dropped: (10.7, 3.2) fills the square from (10, 3).
    const QPointF t = painter_.transform().map(p);
    painter_.setTransform(QTransform());
    painter_.fillRect(QRectF(std::floor(t.x()), std::floor(t.y()), 1, 1), colour);
}

// Paints with the brush passed in rather than the selected one, and does so at once even inside a
// path bracket.
void Player::FillArea(const QPainterPath& logical, const BrushDef& brush) {
    Prepare();
    if (measure_) return Note(logical.controlPointRect(), false);
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(MakeBrush(brush));
    painter_.drawPath(logical);
}

// ---- text

QFont Player::MakeFont(double targetScale) const {
    const FontDef& d = dc_.font;
    QFont font(d.face.isEmpty() ? QStringLiteral("Sans Serif") : d.face);
    // The sign of the height selects its meaning, so the size uses the absolute value: -20 at
    // scale 1.5 gives 30 pixels. Height 0 stands for 12 device units, independent of the logical
    // mapping.
    double px = d.height == 0 ? 12.0 * std::sqrt(std::abs(deviceToTarget_.determinant()))
                              : std::abs(double(d.height)) * targetScale;
    px = std::clamp(px, 1.0, kMaxFontPixels);
    font.setPixelSize(std::max(1, int(std::lround(px))));
    if (d.height > 0) {
        // A positive height is the character cell; the em is a little smaller.
        const double cell = QFontMetricsF(font).height();
        if (cell > 0)
            font.setPixelSize(
                std::max(1, int(std::lround(std::clamp(px * px / cell, 1.0, kMaxFontPixels)))));
    }
    if (d.width != 0) {
        // Stretch is a percentage of the font's natural average width: 9 wanted against 6 gives
        // 150. It is measured after the size is final, since the average depends on it.
        const double average = QFontMetricsF(font).averageCharWidth();
        const double wanted = std::abs(double(d.width)) * targetScale;
        if (average > 0)
            font.setStretch(std::clamp(int(std::lround(wanted * 100 / average)), 1, 4000));
    }
    font.setWeight(QFont::Weight(std::clamp(d.weight == 0 ? 400 : d.weight, 100, 900)));
    font.setItalic(d.italic);
    font.setUnderline(d.underline);
    font.setStrikeOut(d.strikeOut);
    return font;
}

// Lays a run out in text space: target pixels along the baseline, origin at the reference
// point, upright whatever the mapping's y sense.
Player::TextLayout Player::LayOut(const TextRun& run, const QTransform& t, double scale) const {
    TextLayout l{MakeFont(scale), {}, 0, 0, 0, {}, {}};
    const QFontMetricsF fm(l.font);
    if (!run.dx.empty()) {
        // xs holds where each character starts, before its own advance is added: advances 5 and 7
        // at scale 2 give positions 0 and 10 and a width of 24. Characters beyond the end of dx
        // add no width.
        for (qsizetype i = 0; i < run.text.size(); ++i) {
            l.xs.push_back(l.width);
            if (std::size_t(i) < run.dx.size()) l.width += run.dx[std::size_t(i)] * scale;
        }
    } else {
        l.width = fm.horizontalAdvance(run.text);
    }
    // The font size already contains the scale, so it is divided out here; rotation, shear and
    // uneven stretching remain.
    QTransform linear(t.m11() / scale, t.m12() / scale, t.m21() / scale, t.m22() / scale, 0, 0);
    // A negative determinant means the mapping mirrors. Flipping y in text space first undoes
    // that, so the letters read normally.
    if (linear.determinant() < 0) linear = QTransform::fromScale(1, -1) * linear;
    const QPointF origin = t.map((dc_.textAlign & TA_UPDATECP) ? dc_.current : run.reference);
    // The escapement is in tenths of a degree, counterclockwise; Qt turns clockwise for positive
    // angles, hence the sign: 900 becomes -90 degrees. The turn comes first, about the reference
    // point at the text origin.
    l.space = QTransform().rotate(-dc_.font.escapement / 10.0) * linear *
              QTransform::fromTranslate(origin.x(), origin.y());
    const int h = dc_.textAlign & TA_CENTER, v = dc_.textAlign & TA_BASELINE;
    l.x0 = h == TA_CENTER ? -l.width / 2 : h == TA_RIGHT ? -l.width : 0;
    // y0 is the baseline relative to the reference point, y growing downward. With top alignment
    // the baseline lies one ascent below the point; with bottom alignment it lies one descent
    // above.
    l.y0 = v == TA_BASELINE ? 0 : v == TA_BOTTOM ? -fm.descent() : fm.ascent();
    l.box = QRectF(l.x0, l.y0 - fm.ascent(), l.width, fm.ascent() + fm.descent());
    return l;
}

void Player::Text(const TextRun& run) {
    // LayOut divides by this scale, so a collapsed or unusable mapping has to stop here.
    const double scale = TargetScale();
    if (!(scale > 0) || !std::isfinite(scale)) return;
    Prepare();
    const QTransform t = painter_.transform();
    // Keeps the run's clip, font and text transform from leaking into later records.
    painter_.save();
    if (run.rect && (run.options & ETO_OPAQUE) && measure_)
        Note(*run.rect, false);
    else if (run.rect && (run.options & ETO_OPAQUE))
        painter_.fillRect(run.rect->normalized(), dc_.bkColour);
    if (run.rect && (run.options & ETO_CLIPPED))
        painter_.setClipRect(run.rect->normalized(), Qt::IntersectClip);
    // A run of glyph indices holds no characters to draw, so it paints at most its background
    // rectangle.
    if (!run.text.isEmpty() && !(run.options & ETO_GLYPH_INDEX)) {
        const TextLayout l = LayOut(run, t, scale);
        painter_.setTransform(l.space);
        if (measure_)
            *measure_ |= l.space.mapRect(l.box);
        else
            DrawRun(run, l);
        // Done while measuring too, so that following runs are measured at the right place.
        if (dc_.textAlign & TA_UPDATECP) MoveAfter(l, t);
    }
    painter_.restore();
}

// Qt's glyph cache renders each glyph through the painter's transform; a heavily sheared,
// stretched or huge one makes it fail (a null bitmap). Such text is filled as outlines.
bool Player::GlyphCacheSafe(const TextLayout& l) {
    const QTransform& t = l.space;
    constexpr double kMax = 8;
    if (l.font.pixelSize() > 512 || l.font.stretch() > 400) return false;
    if (std::abs(t.m11()) > kMax || std::abs(t.m12()) > kMax || std::abs(t.m21()) > kMax ||
        std::abs(t.m22()) > kMax)
        return false;
    // Qt sizes the glyph by the determinant alone; keep the two axes within 4:1 of each
    // other (squared norms over the determinant at most 4 + 1/4) so that size is honest.
    const double det = std::abs(t.determinant());
    // A stretch of 2 by 0.5 has norms 4 + 0.25 and determinant 1, just within the limit; 2.5 by
    // 0.4 gives 6.41 and goes to outlines.
    const double norms =
        t.m11() * t.m11() + t.m12() * t.m12() + t.m21() * t.m21() + t.m22() * t.m22();
    return det > 0 && norms <= 4.25 * det;
}

void Player::DrawRun(const TextRun& run, const TextLayout& l) {
    // The opaque background mode fills the box of the text itself; the rectangle of an ETO_OPAQUE
    // run is painted by Text beforehand.
    if (dc_.bkMode == 2 && !(run.options & ETO_OPAQUE)) painter_.fillRect(l.box, dc_.bkColour);
    painter_.setFont(l.font);
    painter_.setPen(dc_.textColour);
    const bool cached = GlyphCacheSafe(l);
    QPainterPath outlines;
    auto draw = [&](QPointF at, const QString& text) {
        if (cached)
            painter_.drawText(at, text);
        else
            outlines.addText(at, l.font, text);
    };
    if (l.xs.empty()) {
        draw(QPointF(l.x0, l.y0), run.text);
    } else {
        for (qsizetype i = 0; i < run.text.size(); ++i) {
            // Both halves of a surrogate pair must be drawn together to form one character. The
            // second half keeps its entry in xs, so the positions after it still match.
            const bool pair = run.text[i].isHighSurrogate() && i + 1 < run.text.size();
            draw(QPointF(l.x0 + l.xs[std::size_t(i)], l.y0), run.text.mid(i, pair ? 2 : 1));
            if (pair) ++i;
        }
    }
    if (!cached) painter_.fillPath(outlines, dc_.textColour);
}

// The current position moves past the text, as the alignment says which end that is.
void Player::MoveAfter(const TextLayout& l, const QTransform& t) {
    bool invertible = false;
    const QTransform back = t.inverted(&invertible);
    const int h = dc_.textAlign & TA_CENTER;
    // Left-aligned text leaves the position at its right end, right-aligned text at its left end,
    // and centred text leaves it at the reference point. Using y = 0 keeps it on the reference
    // line whatever the vertical alignment.
    const double endX = h == TA_CENTER ? 0 : h == TA_RIGHT ? l.x0 : l.x0 + l.width;
    if (invertible) dc_.current = back.map(l.space.map(QPointF(endX, 0)));
}

// ---- bitmaps

void Player::Blit(const QRectF& dest, const QImage* image, const QRectF& source,
                  std::uint32_t rop) {
    // Operations with an image do not use the pen's raster mode, so R2_NOP suppresses just those
    // without one.
    if (dc_.rop2 == R2_NOP && !image) return;
    Prepare();
    if (measure_) return Note(dest, false);
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setPen(Qt::NoPen);
    const QRectF area = dest.normalized();
    switch (rop) {
    case DSTCOPY:
        return;
    case BLACKNESS:
        painter_.fillRect(area, Qt::black);
        return;
    case WHITENESS:
        painter_.fillRect(area, Qt::white);
        return;
    case PATCOPY:
        painter_.fillRect(area, MakeBrush(dc_.brush));
        return;
    case PATINVERT:
    case DSTINVERT:
        if (!rasterOps_) return;
        painter_.setCompositionMode(rop == DSTINVERT ? QPainter::RasterOp_NotDestination
                                                     : QPainter::RasterOp_SourceXorDestination);
        // Inverting the destination ignores the source colour; black merely gives the fill
        // something opaque to paint with.
        painter_.fillRect(area, rop == DSTINVERT ? QBrush(Qt::black) : MakeBrush(dc_.brush));
        return;
    default:
        break;
    }
    // The remaining operations need a source image. Codes without a case of their own are drawn as
    // a plain copy.
    if (!image || image->isNull() || source.width() == 0 || source.height() == 0) return;
    const QRectF src = source.intersected(QRectF(image->rect()));
    if (src.isEmpty()) return;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    if (rasterOps_) {
        if (rop == SRCAND) mode = QPainter::RasterOp_SourceAndDestination;
        if (rop == SRCPAINT) mode = QPainter::RasterOp_SourceOrDestination;
        if (rop == SRCINVERT) mode = QPainter::RasterOp_SourceXorDestination;
    }
    painter_.setCompositionMode(mode);
    // The copy shares its pixels until invertPixels detaches it, so the caller's image stays
    // unchanged.
    QImage pixels = *image;
    if (rop == NOTSRCCOPY) pixels.invertPixels();
    // The scale comes from the full source rectangle, not the part inside the image, so a partly
    // outside source keeps its place and size. Source x 5, width 50 onto x 10, width 200 gives
    // scale 4 and offset -10, so 5 lands on 10 and 55 on 210. A negative width or height mirrors
    // the image.
    const double sx = dest.width() / source.width(), sy = dest.height() / source.height();
    const QTransform sourceToLogical =
        QTransform::fromScale(sx, sy) *
        QTransform::fromTranslate(dest.x() - source.x() * sx, dest.y() - source.y() * sy);
    const QTransform full = sourceToLogical * painter_.transform();
    if (!Finite(full)) return;
    painter_.setTransform(full);
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, dc_.stretchMode == kHalftone);
    painter_.drawImage(src, pixels, src);
}

// ---- clipping

void Player::CombineClip(const QPainterPath& target, int mode) {
    // With no clip set, the whole target rectangle stands in for it, which gives RGN_DIFF
    // something to cut from.
    const QPainterPath whole = RectPath(targetRect_);
    const QPainterPath current = dc_.clip ? *dc_.clip : whole;
    switch (mode) {
    case RGN_AND:
        dc_.clip = current.intersected(target);
        break;
    case RGN_OR:
        dc_.clip = current.united(target);
        break;
    case RGN_XOR:
        dc_.clip = current.united(target).subtracted(current.intersected(target));
        break;
    case RGN_DIFF:
        dc_.clip = current.subtracted(target);
        break;
    case RGN_COPY:
        dc_.clip = target;
        break;
    default:
        return;
    }
    ApplyClip();
}

void Player::IntersectClip(const QRectF& logical) {
    CombineClip(LogicalToTarget().map(RectPath(logical)), RGN_AND);
}

void Player::ExcludeClip(const QRectF& logical) {
    CombineClip(LogicalToTarget().map(RectPath(logical)), RGN_DIFF);
}

void Player::OffsetClip(QPointF logical) {
    if (!dc_.clip) return;
    const QTransform t = LogicalToTarget();
    // Subtracting the mapped origin leaves out the mapping's translation, so the clip moves by a
    // distance and not to a position.
    const QPointF d = t.map(logical) - t.map(QPointF(0, 0));
    if (!std::isfinite(d.x()) || !std::isfinite(d.y())) return;
    dc_.clip->translate(d);
    ApplyClip();
}

// Drops the metafile's own clip; baseClip_ still applies.
void Player::ResetClip() {
    dc_.clip.reset();
    ApplyClip();
}

// ---- path bracket

void Player::BeginPath() {
    inPath_ = true;
    path_ = QPainterPath();
    figureOpen_ = false;
}

void Player::AbortPath() {
    inPath_ = false;
    path_ = QPainterPath();
}

void Player::CloseFigure() {
    // The next segment after closing starts a new figure at dc_.current, as figureOpen_ is
    // cleared.
    if (inPath_) path_.closeSubpath();
    figureOpen_ = false;
}

void Player::FillPath(bool fill, bool stroke) {
    // Has to be cleared before Shape is called, which would otherwise add the path to path_ again
    // instead of drawing it.
    inPath_ = false;
    const QPainterPath p = path_;
    path_ = QPainterPath();
    Shape(p, fill, stroke);
}

void Player::SelectClipPath(int mode) {
    inPath_ = false;
    QPainterPath p = path_;
    path_ = QPainterPath();
    // The clip's area depends on the fill rule, so it is set before the path is mapped and
    // combined.
    p.setFillRule(dc_.polyFillMode == 2 ? Qt::WindingFill : Qt::OddEvenFill);
    CombineClip(LogicalToTarget().map(p), mode);
}

} // namespace orbelin::metafile
