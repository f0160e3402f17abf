#pragma once
// The part of playback both metafile kinds share: the device-context state, the graphic
// objects, and drawing primitives in logical coordinates on a QPainter.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <QTransform>

#include <optional>
#include <variant>
#include <vector>

namespace orbelin::metafile {

struct PenDef {
    std::uint32_t style = 0; // PS_* with end-cap and join bits
    double width = 0;        // logical units; 0 is one pixel
    QColor colour = Qt::black;
};

struct BrushDef {
    std::uint32_t style = 0; // BS_*
    QColor colour = Qt::white;
    std::uint32_t hatch = 0;
    QImage pattern;
};

struct FontDef {
    int height = 0, width = 0, escapement = 0, weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    int charSet = 0;
    QString face;
};

// Palettes and other objects we take a table slot for but do not use.
struct OtherObject {};

// A region kept as rectangles in the coordinates its record gives.
struct RegionObject {
    QPainterPath area;
};

using GdiObject = std::variant<PenDef, BrushDef, FontDef, RegionObject, OtherObject>;

struct DcState {
    PenDef pen;
    BrushDef brush;
    FontDef font;
    QColor textColour = Qt::black;
    QColor bkColour = Qt::white;
    int bkMode = 2;       // OPAQUE
    int textAlign = 0;    // TA_LEFT | TA_TOP
    int polyFillMode = 1; // ALTERNATE
    int rop2 = 13;        // R2_COPYPEN
    int stretchMode = 1;  // BLACKONWHITE
    int mapMode = 1;      // MM_TEXT
    bool clockwise = false;
    QPointF windowOrg{0, 0}, windowExt{1, 1}, viewportOrg{0, 0}, viewportExt{1, 1};
    QTransform world;
    QPointF current;
    std::optional<QPainterPath> clip; // target coordinates; none: the whole picture
};

class Player {
public:
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    virtual ~Player();

protected:
    // picture: the picture's bounds in device units; target: where they go on the painter.
    Player(QPainter& painter, const QRectF& picture, const QRectF& target);

    // Logical (page) coordinates to device units, from the mapping mode and extents.
    virtual QTransform PageTransform() const = 0;
    QTransform LogicalToTarget() const;
    const QTransform& DeviceToTarget() const { return deviceToTarget_; }

    // State
    void SaveDc();
    void RestoreDc(int which);
    void SelectObject(const GdiObject& object);

    // Primitives, logical coordinates
    void MoveTo(QPointF p);
    void LineTo(QPointF p);
    void Polyline(const QPolygonF& points);
    void PolylineTo(const QPolygonF& points);
    void PolyBezier(const QPolygonF& points, bool fromCurrent);
    void Polygons(const std::vector<QPolygonF>& polygons);
    void PolyPolyline(const std::vector<QPolygonF>& lines);
    void Rectangle(const QRectF& r);
    void RoundRect(const QRectF& r, QSizeF corner);
    void Ellipse(const QRectF& r);
    enum class ArcKind { Arc, ArcTo, Chord, Pie };
    void ArcFamily(ArcKind kind, const QRectF& box, QPointF start, QPointF end);
    void SetPixel(QPointF p, const QColor& colour);
    void FillArea(const QPainterPath& logical, const BrushDef& brush);

    struct TextRun {
        QPointF reference;
        QString text;
        std::vector<double> dx; // logical advance per character; empty: the font's own
        int options = 0;        // ETO_*
        std::optional<QRectF> rect;
    };
    void Text(const TextRun& run);

    // Bitmaps: dest in logical units, source rectangle in bitmap pixels; no image is a
    // pattern-only operation.
    void Blit(const QRectF& dest, const QImage* image, const QRectF& source, std::uint32_t rop);

    // Clipping
    void IntersectClip(const QRectF& logical);
    void ExcludeClip(const QRectF& logical);
    void CombineClip(const QPainterPath& target,
                     int mode); // RGN_* ; mode 5 with an empty path resets
    void OffsetClip(QPointF logical);
    void ResetClip();

    // Path bracket
    void BeginPath();
    void EndPath() { inPath_ = false; }
    void AbortPath();
    void CloseFigure();
    void FillPath(bool fill, bool stroke);
    void SelectClipPath(int mode);

    DcState dc_;
    QPainter& painter_;
    // Set: nothing is drawn; the target bounds of what would be are gathered here.
    QRectF* measure_ = nullptr;

private:
    void PathContinue();
    void Note(const QRectF& logical, bool stroke);
    void Prepare(); // transform, clip and composition of the painter for the next primitive
    void ApplyClip();
    QPen MakePen() const;
    QBrush MakeBrush(const BrushDef& def) const;
    void Shape(const QPainterPath& path, bool fill, bool stroke);
    double TargetScale() const;
    QFont MakeFont(double targetScale) const;
    struct TextLayout {
        QFont font;
        std::vector<double> xs; // character positions when the record gives advances
        double width, x0, y0;   // run width, start and baseline in text space
        QTransform space;       // text space to target
        QRectF box;             // the run's cell in text space
    };
    TextLayout LayOut(const TextRun& run, const QTransform& t, double scale) const;
    void DrawRun(const TextRun& run, const TextLayout& layout);
    static bool GlyphCacheSafe(const TextLayout& layout);
    void MoveAfter(const TextLayout& layout, const QTransform& t);

    QTransform deviceToTarget_;
    QRectF targetRect_;
    std::optional<QPainterPath> baseClip_;
    std::vector<DcState> saved_;
    bool inPath_ = false;
    bool figureOpen_ = false;
    QPainterPath path_;
    bool rasterOps_ = false;
};

// Number of saved states a SaveDc keeps; deeper saves are ignored.
inline constexpr std::size_t kMaxSavedStates = 1024;

QColor ColorRef(std::uint32_t value);
BrushDef StockBrush(int index); // WHITE_BRUSH .. NULL_BRUSH, DC_BRUSH
PenDef StockPen(int index);     // WHITE_PEN, BLACK_PEN, NULL_PEN, DC_PEN

} // namespace orbelin::metafile
