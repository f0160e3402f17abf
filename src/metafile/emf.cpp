// Enhanced metafiles (32-bit records).
#include "core/errors.h"
#include "metafile/dib.h"
#include "metafile/formats.h"
#include "metafile/player.h"

#include <QHash>

#include <cmath>

namespace orbelin::metafile {
namespace {

constexpr std::uint32_t kEmfSignature = 0x464D4520; // " EMF"
// The smallest header ReadEmfHeader accepts; the fields it reads all lie within it.
constexpr std::size_t kEmfHeaderSize = 88;
constexpr std::uint32_t kMaxHandle = 65535;
// Top bit of a handle that names a stock object; Select strips it to get the stock number.
constexpr std::uint32_t kStock = 0x80000000;

// Record types that the handlers below tell apart; a type no handler takes is skipped. The 16-bit
// poly types, 85 to 91, run in the same order as the 32-bit ones, 2 to 8, and Polys relies on that
// to convert one into the other.
enum : std::uint32_t {
    EMR_HEADER = 1,
    EMR_POLYBEZIER = 2,
    EMR_POLYGON = 3,
    EMR_POLYLINE = 4,
    EMR_POLYBEZIERTO = 5,
    EMR_POLYLINETO = 6,
    EMR_POLYPOLYLINE = 7,
    EMR_POLYPOLYGON = 8,
    EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10,
    EMR_SETVIEWPORTEXTEX = 11,
    EMR_SETVIEWPORTORGEX = 12,
    EMR_EOF = 14,
    EMR_SETPIXELV = 15,
    EMR_SETMAPMODE = 17,
    EMR_SETBKMODE = 18,
    EMR_SETPOLYFILLMODE = 19,
    EMR_SETROP2 = 20,
    EMR_SETSTRETCHBLTMODE = 21,
    EMR_SETTEXTALIGN = 22,
    EMR_SETTEXTCOLOR = 24,
    EMR_SETBKCOLOR = 25,
    EMR_OFFSETCLIPRGN = 26,
    EMR_MOVETOEX = 27,
    EMR_EXCLUDECLIPRECT = 29,
    EMR_INTERSECTCLIPRECT = 30,
    EMR_SCALEVIEWPORTEXTEX = 31,
    EMR_SCALEWINDOWEXTEX = 32,
    EMR_SAVEDC = 33,
    EMR_RESTOREDC = 34,
    EMR_SETWORLDTRANSFORM = 35,
    EMR_MODIFYWORLDTRANSFORM = 36,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_ELLIPSE = 42,
    EMR_RECTANGLE = 43,
    EMR_ROUNDRECT = 44,
    EMR_ARC = 45,
    EMR_CHORD = 46,
    EMR_PIE = 47,
    EMR_CREATEPALETTE = 49,
    EMR_LINETO = 54,
    EMR_ARCTO = 55,
    EMR_SETARCDIRECTION = 57,
    EMR_BEGINPATH = 59,
    EMR_ENDPATH = 60,
    EMR_CLOSEFIGURE = 61,
    EMR_FILLPATH = 62,
    EMR_STROKEANDFILLPATH = 63,
    EMR_STROKEPATH = 64,
    EMR_SELECTCLIPPATH = 67,
    EMR_ABORTPATH = 68,
    EMR_FILLRGN = 71,
    EMR_PAINTRGN = 74,
    EMR_EXTSELECTCLIPRGN = 75,
    EMR_BITBLT = 76,
    EMR_STRETCHBLT = 77,
    EMR_SETDIBITSTODEVICE = 80,
    EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTA = 83,
    EMR_EXTTEXTOUTW = 84,
    EMR_POLYBEZIER16 = 85,
    EMR_POLYGON16 = 86,
    EMR_POLYLINE16 = 87,
    EMR_POLYBEZIERTO16 = 88,
    EMR_POLYLINETO16 = 89,
    EMR_POLYPOLYLINE16 = 90,
    EMR_POLYPOLYGON16 = 91,
    EMR_CREATEMONOBRUSH = 93,
    EMR_CREATEDIBPATTERNBRUSHPT = 94,
    EMR_EXTCREATEPEN = 95,
    EMR_ALPHABLEND = 114
};

enum {
    MM_TEXT = 1,
    MM_LOMETRIC,
    MM_HIMETRIC,
    MM_LOENGLISH,
    MM_HIENGLISH,
    MM_TWIPS,
    MM_ISOTROPIC,
    MM_ANISOTROPIC
};

// x goes into a local first, because C++ does not fix the order in which two reads in one argument
// list would run.
QPointF PointL(Reader& r) {
    const double x = r.S32();
    return QPointF(x, r.S32());
}
QPointF PointS(Reader& r) {
    const double x = r.S16();
    return QPointF(x, r.S16());
}
// Built from two corners as stored, so width and height can be negative; callers that need a
// positive size normalise it.
QRectF RectL(Reader& r) {
    const QPointF tl = PointL(r);
    return QRectF(tl, PointL(r));
}

QPolygonF Points(Reader& r, std::uint64_t count, bool small) {
    // The count comes from the file, so it is checked against the bytes left before memory is
    // reserved for it.
    if (!r.Has(count * (small ? 4 : 8))) throw BadRecord();
    QPolygonF poly;
    poly.reserve(qsizetype(count));
    for (std::uint64_t i = 0; i < count; ++i)
        poly << (small ? PointS(r) : PointL(r));
    return poly;
}

std::vector<QPolygonF> PolyPoints(Reader& r, bool small) {
    const std::uint32_t n = r.U32();
    const std::uint32_t total = r.U32();
    // Covers the counts and the points together, in 64-bit arithmetic, so that large values cannot
    // wrap and pass.
    if (!r.Has(std::uint64_t(n) * 4 + std::uint64_t(total) * (small ? 4 : 8))) throw BadRecord();
    std::vector<std::uint32_t> counts(n);
    std::uint64_t sum = 0;
    for (auto& c : counts)
        sum += (c = r.U32());
    // The polygons share one run of points: with a total of 7, counts 3 and 4 fit, while 3 and 5
    // are refused.
    if (sum > total) throw BadRecord();
    std::vector<QPolygonF> polys;
    polys.reserve(n);
    for (std::uint32_t c : counts)
        polys.push_back(Points(r, c, small));
    return polys;
}

QTransform ReadXform(Reader& r) {
    float m[6];
    for (float& v : m)
        v = r.F32();
    // An infinite or NaN element would spread to every point mapped through the matrix, so the
    // record is refused.
    for (float v : m)
        if (!std::isfinite(v)) throw BadRecord();
    return QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
}

// A region's rectangles (device units) as a path.
QPainterPath RegionRects(Reader r) {
    r.Skip(8); // header size, type
    const std::uint32_t count = r.U32();
    r.Skip(20); // size, bounds
    // Each rectangle takes 16 bytes; testing the whole list here keeps a false count from building
    // up a long path.
    if (!r.Has(std::uint64_t(count) * 16)) throw BadRecord();
    QPainterPath path;
    for (std::uint32_t i = 0; i < count; ++i)
        path.addRect(RectL(r).normalized());
    return path;
}

// Reads the records of one metafile and turns them into calls on Player, which does the drawing.
// The settings they change live in Player's dc_; this class adds the record layouts, the page
// mapping and the table of created objects.
class EmfPlayer : public Player {
public:
    EmfPlayer(QPainter& painter, const EmfHeader& header, const QRectF& target)
        : Player(painter, header.picture, target), header_(header) {}

    // Walks the records in file order, each starting with its type and byte size. It ends at
    // EMR_EOF, at a size that cannot be right, at a BadRecord or when fewer than 8 bytes are left;
    // what was drawn until then stays.
    void Play(Reader file) {
        std::size_t pos = 0;
        while (file.Size() - pos >= 8) {
            Reader head = file.Sub(pos, 8);
            // Declarators in one declaration are initialised from left to right, so type is read
            // before size. Other handlers read several fields the same way.
            const std::uint32_t type = head.U32(), size = head.U32();
            // A size of at least 8 makes the loop advance, and one within the remaining bytes
            // keeps the unsigned subtraction in the loop condition from wrapping.
            if (size < 8 || size % 4 != 0 || size > file.Size() - pos || type == EMR_EOF) return;
            try {
                // The handler gets a reader over this record alone, so offsets inside it are
                // relative to the record.
                Record(type, file.Sub(pos, size));
            } catch (const BadRecord&) {
                return;
            }
            pos += size;
        }
    }

private:
    // Maps logical page units to reference-device pixels, from the map mode, origins and extents
    // in dc_. The world transform is not part of it.
    QTransform PageTransform() const override {
        double sx = 1, sy = 1;
        const double mmX = header_.pixelsPerMmX, mmY = header_.pixelsPerMmY;
        switch (dc_.mapMode) {
        case MM_LOMETRIC:
            // One unit is 0.1 mm: at 4 pixels per mm, 100 units become 40 pixels. y is negated
            // because in the metric, English and twip modes it grows upwards.
            sx = mmX * 0.1;
            sy = -mmY * 0.1;
            break;
        case MM_HIMETRIC:
            sx = mmX * 0.01;
            sy = -mmY * 0.01;
            break;
        case MM_LOENGLISH:
            // One unit is 0.01 inch, which is 0.254 mm.
            sx = mmX * 0.254;
            sy = -mmY * 0.254;
            break;
        case MM_HIENGLISH:
            sx = mmX * 0.0254;
            sy = -mmY * 0.0254;
            break;
        case MM_TWIPS:
            // One unit is 1/1440 inch, with 25.4 mm to the inch.
            sx = mmX * 25.4 / 1440;
            sy = -mmY * 25.4 / 1440;
            break;
        case MM_ISOTROPIC:
        case MM_ANISOTROPIC:
            // A zero window extent gives scale 0, which collapses the axis, and avoids a division
            // by zero.
            sx = dc_.windowExt.x() != 0 ? dc_.viewportExt.x() / dc_.windowExt.x() : 0;
            sy = dc_.windowExt.y() != 0 ? dc_.viewportExt.y() / dc_.windowExt.y() : 0;
            if (dc_.mapMode == MM_ISOTROPIC) {
                // Both axes take the smaller magnitude but keep their own sign, so 2 and -0.5
                // become 0.5 and -0.5.
                const double s = std::min(std::abs(sx), std::abs(sy));
                sx = std::copysign(s, sx);
                sy = std::copysign(s, sy);
            }
            break;
        default:
            break;
        }
        // Qt applies the left factor first: subtract the window origin, scale, add the viewport
        // origin. With origin 100, extents 500 over 1000 and viewport origin 10, x = 300 goes to
        // 200, then 100, then 110.
        return QTransform::fromTranslate(-dc_.windowOrg.x(), -dc_.windowOrg.y()) *
               QTransform::fromScale(sx, sy) *
               QTransform::fromTranslate(dc_.viewportOrg.x(), dc_.viewportOrg.y());
    }

    void Record(std::uint32_t type, Reader record) {
        Reader r = record;
        // Steps over type and size. The handlers are tried in turn until one returns true, and
        // they share this reader, so a handler has to refuse a type before it reads anything. Text
        // and Bitmaps get the whole record, because their offsets count from its first byte.
        r.Skip(8);
        (void)(State(type, r) || Mapping(type, r) || Objects(type, r) || Shapes(type, r) ||
               Paths(type, r) || Text(type, record) || Bitmaps(type, record) || Clipping(type, r));
    }

    bool State(std::uint32_t t, Reader& r) {
        switch (t) {
        case EMR_SAVEDC:
            SaveDc();
            break;
        case EMR_RESTOREDC:
            // Read as signed, since GDI uses negative values to count back from the current state.
            RestoreDc(r.S32());
            break;
        case EMR_SETBKMODE:
            dc_.bkMode = int(r.U32());
            break;
        case EMR_SETBKCOLOR:
            dc_.bkColour = ColorRef(r.U32());
            break;
        case EMR_SETTEXTCOLOR:
            dc_.textColour = ColorRef(r.U32());
            break;
        case EMR_SETTEXTALIGN:
            dc_.textAlign = int(r.U32());
            break;
        case EMR_SETPOLYFILLMODE:
            dc_.polyFillMode = int(r.U32());
            break;
        case EMR_SETROP2:
            dc_.rop2 = int(r.U32());
            break;
        case EMR_SETSTRETCHBLTMODE:
            dc_.stretchMode = int(r.U32());
            break;
        case EMR_SETARCDIRECTION:
            // 2 is GDI's AD_CLOCKWISE; other values select counter-clockwise.
            dc_.clockwise = r.U32() == 2;
            break;
        default:
            return false;
        }
        return true;
    }

    bool Mapping(std::uint32_t t, Reader& r) {
        switch (t) {
        case EMR_SETMAPMODE:
            dc_.mapMode = int(r.U32());
            break;
        case EMR_SETWINDOWEXTEX:
            dc_.windowExt = PointL(r);
            break;
        case EMR_SETWINDOWORGEX:
            dc_.windowOrg = PointL(r);
            break;
        case EMR_SETVIEWPORTEXTEX:
            dc_.viewportExt = PointL(r);
            break;
        case EMR_SETVIEWPORTORGEX:
            dc_.viewportOrg = PointL(r);
            break;
        case EMR_SCALEVIEWPORTEXTEX:
            Scale(dc_.viewportExt, r);
            break;
        case EMR_SCALEWINDOWEXTEX:
            Scale(dc_.windowExt, r);
            break;
        case EMR_SETWORLDTRANSFORM:
            dc_.world = ReadXform(r);
            break;
        case EMR_MODIFYWORLDTRANSFORM: {
            // The matrix is stored ahead of the mode. It is read and checked for mode 1 too, which
            // then ignores it.
            const QTransform x = ReadXform(r);
            switch (r.U32()) {
            case 1:
                dc_.world = QTransform();
                break;
            case 2:
                // Mode 2 puts the new matrix before the current world transform, mode 3 after it;
                // the order matters as soon as scaling meets translation.
                dc_.world = x * dc_.world;
                break;
            case 3:
                dc_.world = dc_.world * x;
                break;
            case 4:
                dc_.world = x;
                break;
            default:
                break;
            }
            break;
        }
        default:
            return false;
        }
        return true;
    }

    static void Scale(QPointF& ext, Reader& r) {
        const double xNum = r.S32(), xDenom = r.S32(), yNum = r.S32(), yDenom = r.S32();
        // A zero denominator on either axis leaves both extents as they were. Otherwise 1000
        // scaled by 1/2 becomes 500, and fractions are kept, as the extents are doubles.
        if (xDenom == 0 || yDenom == 0) return;
        ext = QPointF(ext.x() * xNum / xDenom, ext.y() * yNum / yDenom);
    }

    // ---- objects

    bool Objects(std::uint32_t t, Reader& r) {
        switch (t) {
        case EMR_CREATEPEN: {
            const std::uint32_t index = r.U32(); // read before the object: argument order is free
            Add(index, ReadPen(r));
            break;
        }
        case EMR_EXTCREATEPEN:
            ExtCreatePen(r);
            break;
        case EMR_CREATEBRUSHINDIRECT: {
            const std::uint32_t index = r.U32();
            BrushDef b;
            b.style = r.U32();
            b.colour = ColorRef(r.U32());
            b.hatch = r.U32();
            Add(index, b);
            break;
        }
        case EMR_CREATEMONOBRUSH:
        case EMR_CREATEDIBPATTERNBRUSHPT:
            PatternBrush(r);
            break;
        case EMR_EXTCREATEFONTINDIRECTW: {
            const std::uint32_t index = r.U32();
            Add(index, ReadFont(r));
            break;
        }
        case EMR_CREATEPALETTE:
            // The colours are not read; the entry just takes the handle, replacing an object
            // stored there before.
            Add(r.U32(), OtherObject{});
            break;
        case EMR_SELECTOBJECT:
            Select(r.U32());
            break;
        case EMR_DELETEOBJECT:
            // Removing a handle that is not in the table does nothing.
            objects_.remove(r.U32());
            break;
        default:
            return false;
        }
        return true;
    }

    // Handle 0 and handles above kMaxHandle are ignored. Creating an object under a handle already
    // in use replaces the old one, as metafiles reuse handles after deleting objects.
    void Add(std::uint32_t index, GdiObject object) {
        if (index == 0 || index > kMaxHandle) return;
        objects_.insert(index, std::move(object));
    }

    void Select(std::uint32_t index) {
        if (index & kStock) {
            const int stock = int(index & ~kStock);
            // GDI's stock numbers: 0 to 5 and 18 are brushes, 6 to 8 and 19 pens, 10 to 17 fonts
            // except 15, the default palette. So 0x80000005 selects stock brush 5. Stock fonts all
            // become a default FontDef, and other numbers change nothing.
            if (stock <= 5 || stock == 18)
                SelectObject(StockBrush(stock));
            else if (stock <= 8 || stock == 19)
                SelectObject(StockPen(stock));
            else if (stock >= 10 && stock <= 17 && stock != 15)
                SelectObject(FontDef{});
            return;
        }
        // An unknown handle leaves the current selection in place.
        auto it = objects_.constFind(index);
        if (it != objects_.constEnd()) SelectObject(*it);
    }

    static PenDef ReadPen(Reader& r) {
        PenDef pen;
        pen.style = r.U32();
        // The width is stored as a point whose x alone counts; y is read just to reach the colour.
        pen.width = std::abs(double(r.S32()));
        r.S32();
        pen.colour = ColorRef(r.U32());
        return pen;
    }

    void ExtCreatePen(Reader& r) {
        const std::uint32_t index = r.U32();
        r.Skip(16); // the pattern bitmap of a DIB pen is not drawn
        PenDef pen;
        pen.style = r.U32();
        pen.width = r.U32();
        const std::uint32_t brushStyle = r.U32();
        pen.colour = ColorRef(r.U32());
        // Cosmetic pens are one pixel whatever their width field says.
        if ((pen.style & 0x000F0000) == 0) pen.width = 0;
        // Brush style 1 is BS_NULL, a pen that draws nothing. Setting the low four bits to 5,
        // PS_NULL, says so in the pen style and keeps the bits above them.
        if (brushStyle == 1) pen.style = (pen.style & ~0xFu) | 5;
        Add(index, pen);
    }

    void PatternBrush(Reader& r) {
        const std::uint32_t index = r.U32(), usage = r.U32();
        const std::uint32_t offBmi = r.U32(), cbBmi = r.U32(), offBits = r.U32(), cbBits = r.U32();
        // Stands in as a solid mid-grey if the bitmap cannot be decoded, so that shapes filled
        // with this brush still show.
        BrushDef b{0, QColor(128, 128, 128), 0, {}};
        // The offsets count from the start of the record, so they are resolved against the whole
        // span and not from where r has read to.
        const Reader record = Reader(r.Data(), r.Size());
        if (auto image = DecodeDib(record.Sub(offBmi, cbBmi), record.Sub(offBits, cbBits), usage)) {
            b.style = 5;
            b.pattern = *image;
        }
        Add(index, b);
    }

    // Reads the fields in LOGFONTW order. The second angle, the orientation, is dropped;
    // escapement alone is kept.
    static FontDef ReadFont(Reader& r) {
        FontDef f;
        f.height = r.S32();
        f.width = r.S32();
        f.escapement = r.S32();
        r.S32();
        f.weight = r.S32();
        f.italic = r.U8() != 0;
        f.underline = r.U8() != 0;
        f.strikeOut = r.U8() != 0;
        f.charSet = r.U8();
        r.Skip(4);
        QString face;
        // The face name has at most 32 UTF-16 units and may fill them without a terminator, so the
        // loop ends at a zero, at 32 or at the end of the record.
        for (int i = 0; i < 32 && r.Has(2); ++i) {
            const char16_t c = r.U16();
            if (c == 0) break;
            face += QChar(c);
        }
        f.face = face;
        return f;
    }

    // ---- lines and shapes

    bool Shapes(std::uint32_t t, Reader& r) {
        switch (t) {
        case EMR_MOVETOEX:
            MoveTo(PointL(r));
            return true;
        case EMR_LINETO:
            LineTo(PointL(r));
            return true;
        case EMR_SETPIXELV: {
            const QPointF p = PointL(r);
            SetPixel(p, ColorRef(r.U32()));
            return true;
        }
        case EMR_RECTANGLE:
            Rectangle(RectL(r));
            return true;
        case EMR_ELLIPSE:
            Ellipse(RectL(r));
            return true;
        case EMR_ROUNDRECT: {
            const QRectF box = RectL(r);
            const QPointF corner = PointL(r);
            RoundRect(box, QSizeF(corner.x(), corner.y()));
            return true;
        }
        case EMR_ARC:
            Arc(ArcKind::Arc, r);
            return true;
        case EMR_ARCTO:
            Arc(ArcKind::ArcTo, r);
            return true;
        case EMR_CHORD:
            Arc(ArcKind::Chord, r);
            return true;
        case EMR_PIE:
            Arc(ArcKind::Pie, r);
            return true;
        default:
            // The result of Polys is passed on, so Record tries the remaining handlers when this
            // is no poly record either.
            return Polys(t, r);
        }
    }

    void Arc(ArcKind kind, Reader& r) {
        const QRectF box = RectL(r);
        const QPointF start = PointL(r);
        // Only one read is left in this call; box and start were read into locals to keep the
        // record's order.
        ArcFamily(kind, box, start, PointL(r));
    }

    // Handles the 32-bit and 16-bit poly records with the same code, differing just in the size of
    // a point.
    bool Polys(std::uint32_t t, Reader& r) {
        const bool small = t >= EMR_POLYBEZIER16 && t <= EMR_POLYPOLYGON16;
        // Maps a 16-bit type to its 32-bit twin: EMR_POLYGON16 gives 86 - 85 + 2 = 3, which is
        // EMR_POLYGON.
        const std::uint32_t base = small ? t - EMR_POLYBEZIER16 + EMR_POLYBEZIER : t;
        // Has to come before the skip, as r is shared with the handlers tried next.
        if (base < EMR_POLYBEZIER || base > EMR_POLYPOLYGON) return false;
        r.Skip(16); // bounds
        if (base == EMR_POLYPOLYLINE) {
            PolyPolyline(PolyPoints(r, small));
            return true;
        }
        if (base == EMR_POLYPOLYGON) {
            Polygons(PolyPoints(r, small));
            return true;
        }
        // The count is read while the arguments are evaluated, so Points starts at the first
        // point.
        const QPolygonF points = Points(r, r.U32(), small);
        switch (base) {
        case EMR_POLYBEZIER:
            PolyBezier(points, false);
            break;
        case EMR_POLYGON:
            Polygons({points});
            break;
        case EMR_POLYLINE:
            Polyline(points);
            break;
        case EMR_POLYBEZIERTO:
            PolyBezier(points, true);
            break;
        // EMR_POLYLINETO is the one type that can still arrive here.
        default:
            PolylineTo(points);
            break;
        }
        return true;
    }

    bool Paths(std::uint32_t t, Reader& r) {
        switch (t) {
        case EMR_BEGINPATH:
            BeginPath();
            break;
        case EMR_ENDPATH:
            EndPath();
            break;
        case EMR_ABORTPATH:
            AbortPath();
            break;
        case EMR_CLOSEFIGURE:
            CloseFigure();
            break;
        case EMR_FILLPATH:
            // The first flag asks for filling, the second for stroking.
            FillPath(true, false);
            break;
        case EMR_STROKEPATH:
            FillPath(false, true);
            break;
        case EMR_STROKEANDFILLPATH:
            FillPath(true, true);
            break;
        case EMR_SELECTCLIPPATH:
            SelectClipPath(int(r.U32()));
            break;
        default:
            return false;
        }
        return true;
    }

    // ---- text

    bool Text(std::uint32_t t, Reader record) {
        if (t != EMR_EXTTEXTOUTW && t != EMR_EXTTEXTOUTA) return false;
        Reader r = record;
        // Ends at the reference point, counted from the start of the record.
        r.Skip(8 + 16 + 12); // header, bounds, graphics mode, scales
        TextRun run;
        run.reference = PointL(r);
        const std::uint32_t chars = r.U32(), offString = r.U32();
        run.options = int(r.U32());
        const QRectF rect = RectL(r);
        // The rectangle means something only with ETO_OPAQUE (2) or ETO_CLIPPED (4); otherwise
        // run.rect keeps its default.
        if (run.options & 6) run.rect = rect;
        const std::uint32_t offDx = r.U32();
        if (t == EMR_EXTTEXTOUTW) {
            // Widened to 64 bits first, so a huge character count cannot wrap to a small length.
            Reader s = record.Sub(offString, std::uint64_t(chars) * 2);
            run.text.reserve(qsizetype(chars));
            for (std::uint32_t i = 0; i < chars; ++i)
                run.text += QChar(char16_t(s.U16()));
        } else {
            Reader s = record.Sub(offString, chars);
            // The bytes are read as Latin-1 whatever character set the selected font names.
            run.text =
                QString::fromLatin1(reinterpret_cast<const char*>(s.Data()), qsizetype(chars));
        }
        const std::uint64_t step = (run.options & 0x2000) ? 8 : 4; // ETO_PDY: x and y advances
        // Advances are optional: with offset 0, or a table too short for the text, dx stays empty
        // and the text is still drawn. The offset is compared with the size first so that the
        // subtraction cannot wrap.
        if (offDx != 0 && offDx <= record.Size() &&
            record.Sub(offDx, record.Size() - offDx).Has(step * chars)) {
            Reader d = record.Sub(offDx, step * chars);
            for (std::uint32_t i = 0; i < chars; ++i) {
                run.dx.push_back(d.S32());
                // The y advance is read to stay in step, then dropped.
                if (step == 8) d.S32();
            }
        }
        // Qualified because the Text above hides the base class method of the same name.
        Player::Text(run);
        return true;
    }

    // ---- bitmaps

    bool Bitmaps(std::uint32_t t, Reader record) {
        switch (t) {
        case EMR_BITBLT:
        case EMR_STRETCHBLT:
        case EMR_ALPHABLEND:
            Blt(t, record);
            return true;
        case EMR_STRETCHDIBITS:
            StretchDibits(record);
            return true;
        case EMR_SETDIBITSTODEVICE:
            SetDibitsToDevice(record);
            return true;
        default:
            return false;
        }
    }

    static std::optional<QImage> RecordDib(const Reader& record, std::uint32_t offBmi,
                                           std::uint32_t cbBmi, std::uint32_t offBits,
                                           std::uint32_t cbBits, std::uint32_t usage,
                                           bool keepAlpha = false) {
        // No bitmap information means the record carries no image. A bitmap that cannot be decoded
        // gives nullopt as well, so a caller that treats the two differently has to look at cbBmi
        // itself.
        if (cbBmi == 0) return std::nullopt;
        return DecodeDib(record.Sub(offBmi, cbBmi), record.Sub(offBits, cbBits), usage, keepAlpha);
    }

    void Blt(std::uint32_t t, Reader record) {
        Reader r = record;
        r.Skip(8 + 16);
        const QPointF dest = PointL(r);
        const QPointF destSize = PointL(r);
        const std::uint32_t rop = r.U32();
        const QPointF src = PointL(r);
        r.Skip(24 + 4); // source transform, background colour
        const std::uint32_t usage = r.U32();
        const std::uint32_t offBmi = r.U32(), cbBmi = r.U32(), offBits = r.U32(), cbBits = r.U32();
        // EMR_BITBLT ends without a source size and copies at equal size; the other two types
        // store one after the shared fields.
        QPointF srcSize = destSize;
        if (t != EMR_BITBLT) srcSize = PointL(r);
        // In an EMR_ALPHABLEND record this field holds the blend settings and not a raster
        // operation; this bit marks a source with per-pixel alpha.
        const bool alpha = t == EMR_ALPHABLEND && (rop & 0x01000000);
        const std::optional<QImage> image =
            RecordDib(record, offBmi, cbBmi, offBits, cbBits, usage, alpha);
        // A bitmap that is there but cannot be decoded skips the record. With none at all the call
        // goes on with a null image, since some raster operations need no source.
        if (cbBmi != 0 && !image) return;
        // 0x00CC0020 is SRCCOPY, used here because a blend record has no raster operation of its
        // own.
        const std::uint32_t op = t == EMR_ALPHABLEND ? 0x00CC0020 : rop;
        Blit(QRectF(dest, QSizeF(destSize.x(), destSize.y())), image ? &*image : nullptr,
             QRectF(src, QSizeF(srcSize.x(), srcSize.y())), op);
    }

    void StretchDibits(Reader record) {
        Reader r = record;
        r.Skip(8 + 16);
        // Unlike in Blt, the source comes straight after the destination, and the destination size
        // stands at the end of the fixed fields.
        const QPointF dest = PointL(r), src = PointL(r), srcSize = PointL(r);
        const std::uint32_t offBmi = r.U32(), cbBmi = r.U32(), offBits = r.U32(), cbBits = r.U32();
        const std::uint32_t usage = r.U32(), rop = r.U32();
        const QPointF destSize = PointL(r);
        const std::optional<QImage> image =
            RecordDib(record, offBmi, cbBmi, offBits, cbBits, usage);
        if (!image) return;
        Blit(QRectF(dest, QSizeF(destSize.x(), destSize.y())), &*image,
             QRectF(src, QSizeF(srcSize.x(), srcSize.y())), rop);
    }

    void SetDibitsToDevice(Reader record) {
        Reader r = record;
        r.Skip(8 + 16);
        const QPointF dest = PointL(r), src = PointL(r), size = PointL(r);
        const std::uint32_t offBmi = r.U32(), cbBmi = r.U32(), offBits = r.U32(), cbBits = r.U32();
        const std::uint32_t usage = r.U32();
        const std::optional<QImage> image =
            RecordDib(record, offBmi, cbBmi, offBits, cbBits, usage);
        if (!image) return;
        // One size serves both rectangles, as this record does not scale, and the operation is a
        // plain copy.
        Blit(QRectF(dest, QSizeF(size.x(), size.y())), &*image,
             QRectF(src, QSizeF(size.x(), size.y())), 0x00CC0020);
    }

    // ---- clipping

    bool Clipping(std::uint32_t t, Reader& r) {
        switch (t) {
        case EMR_INTERSECTCLIPRECT:
            IntersectClip(RectL(r));
            break;
        case EMR_EXCLUDECLIPRECT:
            ExcludeClip(RectL(r));
            break;
        case EMR_OFFSETCLIPRGN:
            OffsetClip(PointL(r));
            break;
        case EMR_EXTSELECTCLIPRGN: {
            const std::uint32_t size = r.U32(), mode = r.U32();
            // Mode 5 is RGN_COPY; copying an empty region removes the clip. Otherwise the region
            // data starts right after these two fields and is mapped from device to target units
            // before it is combined.
            if (size == 0 && mode == 5)
                ResetClip();
            else
                CombineClip(DeviceToTarget().map(RegionRects(r.Sub(r.Pos(), size))), int(mode));
            break;
        }
        case EMR_FILLRGN: {
            r.Skip(16);
            const std::uint32_t size = r.U32(), brush = r.U32();
            // The brush is named by handle and used without being selected, so dc_.brush stays as
            // it was. A handle that is not in the table, or is not a brush, draws nothing.
            auto it = objects_.constFind(brush);
            if (it != objects_.constEnd() && std::holds_alternative<BrushDef>(*it))
                FillArea(RegionRects(r.Sub(r.Pos(), size)), std::get<BrushDef>(*it));
            break;
        }
        case EMR_PAINTRGN: {
            r.Skip(16);
            const std::uint32_t size = r.U32();
            // Same as above, but with the currently selected brush.
            FillArea(RegionRects(r.Sub(r.Pos(), size)), dc_.brush);
            break;
        }
        default:
            return false;
        }
        return true;
    }

    // Kept for PageTransform, which needs the pixels per millimetre.
    EmfHeader header_;
    // Created objects by handle; stock objects are not stored here.
    QHash<std::uint32_t, GdiObject> objects_;
};

} // namespace

bool LooksLikeEmf(Reader file) {
    // The signature takes bytes 40 to 43, so 44 bytes are needed to test it.
    if (file.Size() < 44) return false;
    const std::uint32_t type = file.U32();
    file.Seek(40);
    return type == EMR_HEADER && file.U32() == kEmfSignature;
}

// Checks the header and works out the picture's size. Throws WrongFormatError when the file is not
// an enhanced metafile and PictureError when it is one but its header is too short or its picture
// has no size.
EmfHeader ReadEmfHeader(Reader file) {
    if (!LooksLikeEmf(file))
        throw WrongFormatError("Invalid metafile: not an enhanced metafile header");
    file.Seek(4);
    const std::uint32_t size = file.U32();
    if (size < kEmfHeaderSize || size > file.Size() || file.Size() < kEmfHeaderSize)
        throw PictureError("Invalid metafile: the enhanced metafile header is too short");
    EmfHeader h;
    // Bounds, in device pixels, come right after the size field, and the frame, in hundredths of a
    // millimetre, follows them.
    const QRectF bounds = RectL(file);
    h.frame = RectL(file).normalized();
    file.Seek(72);
    const double devX = file.S32(), devY = file.S32(), mmX = file.S32(), mmY = file.S32();
    // A reference device that gives no size is taken for a 96 dpi screen.
    const bool device = devX > 0 && devY > 0 && mmX > 0 && mmY > 0;
    // 1920 pixels over 480 mm give 4 pixels per mm; the fallback is about 3.78.
    h.pixelsPerMmX = device ? devX / mmX : 96 / 25.4;
    h.pixelsPerMmY = device ? devY / mmY : 96 / 25.4;
    if (h.frame.width() <= 0 || h.frame.height() <= 0) {
        // No frame: the bounds (reference-device pixels) stand in for it.
        const QRectF b = bounds.normalized();
        // Pixels to hundredths of a millimetre: 400 pixels at 4 per mm are 100 mm, stored as
        // 10000.
        h.frame = QRectF(b.x() * 100 / h.pixelsPerMmX, b.y() * 100 / h.pixelsPerMmY,
                         b.width() * 100 / h.pixelsPerMmX, b.height() * 100 / h.pixelsPerMmY);
    }
    // Tested again because the bounds may be empty too, and a picture without size cannot be
    // scaled to a target.
    if (h.frame.width() <= 0 || h.frame.height() <= 0)
        throw PictureError("Invalid metafile: the picture has no size");
    // The frame back in reference-device pixels, the units PageTransform produces: 10000 * 4 / 100
    // = 400.
    h.picture =
        QRectF(h.frame.x() * h.pixelsPerMmX / 100, h.frame.y() * h.pixelsPerMmY / 100,
               h.frame.width() * h.pixelsPerMmX / 100, h.frame.height() * h.pixelsPerMmY / 100);
    return h;
}

// Expects the header that ReadEmfHeader returned for this same file. Play starts at the file's
// first byte, so the header record passes through as well and is ignored, as no handler takes its
// type.
void PlayEmf(QPainter& painter, Reader file, const EmfHeader& header, const QRectF& target) {
    EmfPlayer player(painter, header, target);
    player.Play(file);
}

} // namespace orbelin::metafile
