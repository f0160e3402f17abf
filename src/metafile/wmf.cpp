// Windows metafiles (16-bit records). Parameters come in reverse order of the GDI call,
// so a rectangle is read bottom, right, top, left.
#include "core/errors.h"
#include "metafile/dib.h"
#include "metafile/formats.h"
#include "metafile/player.h"

#include <algorithm>
#include <cstdlib>

namespace orbelin::metafile {
namespace {

// Turns a 16-bit metafile into calls on the Player primitives, either to paint it or to measure
// it. ReadWmfHeader has to run first: it rejects unusable files and yields the picture box, the
// object count and the offset where records start. PlayWmf and MeasureWmf then build a WmfPlayer,
// whose Play loop cuts the file into records and hands the parameters to a chain of handlers.
// Those handlers share the device-context state dc_ and a table of created objects that later
// records address by slot number. A malformed record ends playback quietly and keeps what came
// before it.
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableSize = 22, kHeaderSize = 18;
// Object indexes in records are 16 bits wide, so slots up to this count can still be addressed by
// a record.
constexpr std::size_t kMaxObjects = 65535;

// The high byte of a code also matters: HasBitmap derives a record length from it. META_EOF is
// handled by the loops that walk the file and does not reach the handlers.
enum : std::uint16_t {
    META_EOF = 0x0000,
    META_SAVEDC = 0x001E,
    META_SETBKMODE = 0x0102,
    META_SETMAPMODE = 0x0103,
    META_SETROP2 = 0x0104,
    META_SETPOLYFILLMODE = 0x0106,
    META_SETSTRETCHBLTMODE = 0x0107,
    META_RESTOREDC = 0x0127,
    META_PAINTREGION = 0x012B,
    META_SELECTCLIPREGION = 0x012C,
    META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E,
    META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_DELETEOBJECT = 0x01F0,
    META_CREATEPATTERNBRUSH = 0x01F9,
    META_CREATEPALETTE = 0x00F7,
    META_SETBKCOLOR = 0x0201,
    META_SETTEXTCOLOR = 0x0209,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_SETVIEWPORTORG = 0x020D,
    META_SETVIEWPORTEXT = 0x020E,
    META_OFFSETWINDOWORG = 0x020F,
    META_OFFSETVIEWPORTORG = 0x0211,
    META_LINETO = 0x0213,
    META_MOVETO = 0x0214,
    META_OFFSETCLIPRGN = 0x0220,
    META_FILLREGION = 0x0228,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_CREATEBITMAPINDIRECT = 0x02FD,
    META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325,
    META_SCALEWINDOWEXT = 0x0410,
    META_SCALEVIEWPORTEXT = 0x0412,
    META_EXCLUDECLIPRECT = 0x0415,
    META_INTERSECTCLIPRECT = 0x0416,
    META_ELLIPSE = 0x0418,
    META_RECTANGLE = 0x041B,
    META_SETPIXEL = 0x041F,
    META_TEXTOUT = 0x0521,
    META_POLYPOLYGON = 0x0538,
    META_ROUNDRECT = 0x061C,
    META_PATBLT = 0x061D,
    META_CREATEBITMAP = 0x06FE,
    META_CREATEREGION = 0x06FF,
    META_ARC = 0x0817,
    META_PIE = 0x081A,
    META_CHORD = 0x0830,
    META_BITBLT = 0x0922,
    META_DIBBITBLT = 0x0940,
    META_EXTTEXTOUT = 0x0A32,
    META_STRETCHBLT = 0x0B23,
    META_DIBSTRETCHBLT = 0x0B41,
    META_SETDIBTODEV = 0x0D33,
    META_STRETCHDIB = 0x0F43
};

// The first coordinate goes into a local because C++ does not fix the order in which function
// arguments are evaluated; two reads inside one call could swap x and y.
QPointF PointXY(Reader& r) {
    const double x = r.S16();
    return QPointF(x, r.S16());
}
// Most single points in records are stored y first; the vertex lists read by Points are x first
// and use PointXY.
QPointF PointYX(Reader& r) {
    const double y = r.S16();
    return QPointF(r.S16(), y);
}
// The declarators are evaluated left to right, so the reads follow the stored order. The words 50,
// 80, 10, 20 give a rectangle from (20, 10) to (80, 50). It is not normalized, so width or height
// can be negative.
QRectF RectBRTL(Reader& r) {
    const double b = r.S16(), rt = r.S16(), t = r.S16(), l = r.S16();
    return QRectF(QPointF(l, t), QPointF(rt, b));
}

// A point takes 4 bytes. The size test comes before reserve, so a false count raises BadRecord
// instead of asking for a large allocation.
QPolygonF Points(Reader& r, std::uint64_t count) {
    if (!r.Has(count * 4)) throw BadRecord();
    QPolygonF poly;
    poly.reserve(qsizetype(count));
    for (std::uint64_t i = 0; i < count; ++i)
        poly << PointXY(r);
    return poly;
}

// Trailing zero bytes are dropped but zeros inside the text stay, so the result can be shorter
// than n. The advance widths in Text have to allow for that.
QString Latin1(const uchar* p, std::size_t n) {
    while (n > 0 && p[n - 1] == 0)
        --n;
    return QString::fromLatin1(reinterpret_cast<const char*>(p), qsizetype(n));
}

// Maps the records of one file onto Player. The base class holds the drawing state; this class
// adds the object table and supplies PageTransform.
class WmfPlayer : public Player {
public:
    WmfPlayer(QPainter& painter, const WmfHeader& header, const QRectF& target, QRectF* measure)
        : Player(painter, header.picture, target) {
        // With a non-null pointer the same playback gathers bounds instead of painting, so
        // measuring and drawing follow the same record handling.
        measure_ = measure;
        const QRectF& d = header.device;
        // Window and viewport start out equal, which makes PageTransform the identity until the
        // file changes them. Window records then rescale logical units onto the fixed picture box.
        dc_.viewportOrg = dc_.windowOrg = d.topLeft();
        dc_.viewportExt = dc_.windowExt = QPointF(d.width(), d.height());
        // At least one slot exists even when the header announces no objects; Add extends the
        // table if the file creates more than it declared.
        objects_.resize(std::size_t(std::max(header.objects, 1)));
    }

    // Needs pos to be no greater than the file size, since the subtraction is unsigned;
    // ReadWmfHeader ensures this for the first record and the length test below keeps it true
    // afterwards.
    void Play(Reader file, std::size_t pos) {
        while (file.Size() - pos >= 6) {
            Reader head = file.Sub(pos, 6);
            // The length counts 16-bit words and includes its own 6-byte header. A value of 5
            // means 10 bytes, leaving 4 bytes of parameters. Widening before doubling avoids
            // 32-bit overflow.
            const std::uint64_t bytes = std::uint64_t(head.U32()) * 2;
            const std::uint16_t function = head.U16();
            // A length under 6 bytes must stop the loop: zero would leave pos where it is and
            // repeat the same record without end.
            if (bytes < 6 || bytes > file.Size() - pos || function == META_EOF) return;
            try {
                Record(function, file.Sub(pos + 6, bytes - 6), bytes);
            } catch (const BadRecord&) {
                // After a bad record the walk stops without reporting an error, so a damaged file
                // still shows the part already played.
                return;
            }
            pos += bytes;
        }
    }

private:
    QTransform PageTransform() const override {
        // A zero window extent gives scale 0, collapsing that axis instead of dividing by zero.
        // Extents of opposite sign give a negative scale and mirror the axis.
        const double sx = dc_.windowExt.x() != 0 ? dc_.viewportExt.x() / dc_.windowExt.x() : 0;
        const double sy = dc_.windowExt.y() != 0 ? dc_.viewportExt.y() / dc_.windowExt.y() : 0;
        // QTransform products apply from left to right: remove the window origin, scale, add the
        // viewport origin. With window origin 100, window extent 2000, viewport extent 1000 and
        // viewport origin 0, x = 300 becomes 200 and then 100.
        return QTransform::fromTranslate(-dc_.windowOrg.x(), -dc_.windowOrg.y()) *
               QTransform::fromScale(sx, sy) *
               QTransform::fromTranslate(dc_.viewportOrg.x(), dc_.viewportOrg.y());
    }

    // The chain stops at the first handler that returns true. A handler returns false before
    // reading anything, so the next one still sees the parameters from their start. Functions that
    // no handler knows are skipped.
    void Record(std::uint16_t f, Reader r, std::uint64_t bytes) {
        (void)(State(f, r) || Mapping(f, r) || Objects(f, r) || Shapes(f, r) || Text(f, r) ||
               Bitmaps(f, r, bytes) || Clipping(f, r));
    }

    bool State(std::uint16_t f, Reader& r) {
        switch (f) {
        case META_SAVEDC:
            SaveDc();
            break;
        case META_RESTOREDC:
            // Read as signed because GDI uses negative numbers to count back from the latest save,
            // -1 being the most recent.
            RestoreDc(r.S16());
            break;
        case META_SETBKMODE:
            dc_.bkMode = r.U16();
            break;
        case META_SETBKCOLOR:
            dc_.bkColour = ColorRef(r.U32());
            break;
        case META_SETTEXTCOLOR:
            dc_.textColour = ColorRef(r.U32());
            break;
        case META_SETTEXTALIGN:
            dc_.textAlign = r.U16();
            break;
        case META_SETPOLYFILLMODE:
            dc_.polyFillMode = r.U16();
            break;
        case META_SETROP2:
            dc_.rop2 = r.U16();
            break;
        case META_SETSTRETCHBLTMODE:
            dc_.stretchMode = r.U16();
            break;
        case META_SETMAPMODE:
            dc_.mapMode = r.U16();
            break; // the window always maps onto the picture
        default:
            return false;
        }
        return true;
    }

    bool Mapping(std::uint16_t f, Reader& r) {
        switch (f) {
        case META_SETWINDOWORG:
            dc_.windowOrg = PointYX(r);
            break;
        case META_SETWINDOWEXT:
            dc_.windowExt = PointYX(r);
            break;
        case META_SETVIEWPORTORG:
            dc_.viewportOrg = PointYX(r);
            break;
        case META_SETVIEWPORTEXT:
            dc_.viewportExt = PointYX(r);
            break;
        case META_OFFSETWINDOWORG:
            dc_.windowOrg += PointYX(r);
            break;
        case META_OFFSETVIEWPORTORG:
            dc_.viewportOrg += PointYX(r);
            break;
        case META_SCALEWINDOWEXT:
            Scale(dc_.windowExt, r);
            break;
        case META_SCALEVIEWPORTEXT:
            Scale(dc_.viewportExt, r);
            break;
        default:
            return false;
        }
        return true;
    }

    // Denominators come before numerators, and y before x. An x extent of 1000 with xNum 1 and
    // xDenom 2 becomes 500. If either denominator is zero, both axes keep their extents.
    static void Scale(QPointF& ext, Reader& r) {
        const double yDenom = r.S16(), yNum = r.S16(), xDenom = r.S16(), xNum = r.S16();
        if (xDenom == 0 || yDenom == 0) return;
        ext = QPointF(ext.x() * xNum / xDenom, ext.y() * yNum / yDenom);
    }

    // ---- objects

    void Add(GdiObject object) {
        // Records do not state the slot of a new object; it is implied by taking the lowest free
        // one. Changing this search order would make later select and delete records hit the wrong
        // objects.
        for (auto& slot : objects_) {
            if (!slot) {
                slot = std::move(object);
                return;
            }
        }
        if (objects_.size() < kMaxObjects) objects_.emplace_back(std::move(object));
    }

    // Gives null for an index beyond the table or an empty slot. The pointer refers into objects_,
    // so use it before another Add, which may move the table.
    const GdiObject* Object(std::uint16_t index) const {
        return index < objects_.size() && objects_[index] ? &*objects_[index] : nullptr;
    }

    // Each create record must end in one Add, even when its content cannot be used, or the
    // numbering of the objects after it would shift.
    bool Objects(std::uint16_t f, Reader& r) {
        switch (f) {
        case META_CREATEPENINDIRECT:
            Add(ReadPen(r));
            break;
        case META_CREATEBRUSHINDIRECT:
            Add(ReadBrush(r));
            break;
        case META_CREATEFONTINDIRECT:
            Add(ReadFont(r));
            break;
        case META_DIBCREATEPATTERNBRUSH:
            Add(ReadPatternBrush(r));
            break;
        case META_CREATEREGION:
            Add(ReadRegion(r));
            break;
        case META_CREATEPATTERNBRUSH:
            // The bitmap in this record is not decoded; a plain mid-grey brush stands in for the
            // pattern and holds the slot.
            Add(BrushDef{0, QColor(128, 128, 128), 0, {}});
            break;
        case META_CREATEPALETTE:
        case META_CREATEBITMAP:
        case META_CREATEBITMAPINDIRECT:
            // These objects have no effect on drawing here, but they still need a slot to keep
            // later indexes right.
            Add(OtherObject{});
            break;
        case META_SELECTOBJECT:
            // Selecting an empty or unknown slot leaves the current selection as it was.
            if (const GdiObject* o = Object(r.U16())) SelectObject(*o);
            break;
        case META_DELETEOBJECT: {
            const std::uint16_t index = r.U16();
            // Frees the slot for the next Add. The selected pen, brush and font are held by value
            // in dc_, so they outlive the deletion.
            if (index < objects_.size()) objects_[index].reset();
            break;
        }
        default:
            return false;
        }
        return true;
    }

    static PenDef ReadPen(Reader& r) {
        PenDef pen;
        pen.style = r.U16();
        // The 16-bit value is promoted to int before abs, so -32768 becomes 32768 without
        // overflow.
        pen.width = std::abs(r.S16());
        // The width is stored as a point; its y part is unused but must be read to reach the
        // colour.
        r.S16();
        pen.colour = ColorRef(r.U32());
        return pen;
    }

    static BrushDef ReadBrush(Reader& r) {
        BrushDef brush;
        brush.style = r.U16();
        brush.colour = ColorRef(r.U32());
        brush.hatch = r.U16();
        return brush;
    }

    static FontDef ReadFont(Reader& r) {
        FontDef font;
        font.height = r.S16();
        font.width = r.S16();
        font.escapement = r.S16();
        // Orientation is stepped over; escapement alone sets the angle kept in FontDef.
        r.S16();
        font.weight = r.S16();
        font.italic = r.U8() != 0;
        font.underline = r.U8() != 0;
        font.strikeOut = r.U8() != 0;
        font.charSet = r.U8();
        // Passes the precision, quality and pitch bytes that lie between the character set and the
        // face name.
        r.Skip(4);
        // The face name may be cut short by the end of the record. The name ends at its first zero
        // byte, or uses the bytes available, at most 32, when there is none.
        const std::size_t n = std::min<std::size_t>(32, r.Remaining());
        const uchar* face = r.Bytes(n);
        font.face = Latin1(face, std::find(face, face + n, 0) - face);
        return font;
    }

    static BrushDef ReadPatternBrush(Reader& r) {
        BrushDef brush;
        brush.style = 5;
        r.U16();
        const std::uint16_t usage = r.U16();
        // The bitmap starts right after the two words read above. If it cannot be decoded, the
        // grey brush is returned so that the caller still fills a slot.
        if (auto image = DecodePackedDib(r.Rest(), usage))
            brush.pattern = *image;
        else
            brush = BrushDef{0, QColor(128, 128, 128), 0, {}};
        return brush;
    }

    // The bounding box of a region. The documented header before it is 14 bytes; some
    // writers leave the object count 2 bytes short, which their region-size field (then at
    // offset 6, equal to the parameters' size) gives away.
    static RegionObject ReadRegion(Reader& r) {
        RegionObject region;
        // 22 bytes are the 14-byte header plus four 16-bit box edges. A shorter record yields an
        // empty region, which still takes its slot.
        if (!r.Has(22)) return region;
        Reader probe = r.Sub(6, 2);
        // Sub counts from the start of the record, so the probe does not move r. With 12 skipped
        // instead of 14, the box is read 2 bytes earlier.
        r.Skip(probe.U16() == r.Size() ? 12 : 14);
        // Here the box is stored left, top, right, bottom, so RectBRTL does not fit.
        const double l = r.S16(), t = r.S16(), rt = r.S16(), b = r.S16();
        region.area.addRect(QRectF(QPointF(l, t), QPointF(rt, b)).normalized());
        return region;
    }

    // ---- lines and shapes

    bool Shapes(std::uint16_t f, Reader& r) {
        switch (f) {
        case META_MOVETO:
            MoveTo(PointYX(r));
            break;
        case META_LINETO:
            LineTo(PointYX(r));
            break;
        case META_POLYLINE:
            Polyline(Points(r, CheckedCount(r)));
            break;
        case META_POLYGON:
            Polygons({Points(r, CheckedCount(r))});
            break;
        case META_POLYPOLYGON:
            PolyPolygon(r);
            break;
        case META_RECTANGLE:
            Rectangle(RectBRTL(r));
            break;
        case META_ELLIPSE:
            Ellipse(RectBRTL(r));
            break;
        case META_ROUNDRECT: {
            // The corner size precedes the rectangle, height first.
            const double h = r.S16(), w = r.S16();
            RoundRect(RectBRTL(r), QSizeF(w, h));
            break;
        }
        case META_ARC:
            Arc(ArcKind::Arc, r);
            break;
        case META_PIE:
            Arc(ArcKind::Pie, r);
            break;
        case META_CHORD:
            Arc(ArcKind::Chord, r);
            break;
        case META_SETPIXEL: {
            // The colour is stored ahead of the point, so it is read into a local before the call
            // is made.
            const QColor colour = ColorRef(r.U32());
            SetPixel(PointYX(r), colour);
            break;
        }
        default:
            return false;
        }
        return true;
    }

    // A negative count is refused here because converting it to an unsigned 64-bit value would
    // turn it into a huge one.
    static std::uint64_t CheckedCount(Reader& r) {
        const std::int16_t n = r.S16();
        if (n < 0) throw BadRecord();
        return std::uint64_t(n);
    }

    void PolyPolygon(Reader& r) {
        const std::uint16_t n = r.U16();
        // The whole list of counts must be present before the vector is sized from n.
        if (!r.Has(std::uint64_t(n) * 2)) throw BadRecord();
        std::vector<std::uint16_t> counts(n);
        // The counts of all polygons come first and their points follow in one run. With counts 3
        // and 4, the two count words are followed by 12 and then 16 bytes of points.
        for (auto& c : counts)
            c = r.U16();
        std::vector<QPolygonF> polys;
        for (std::uint16_t c : counts)
            polys.push_back(Points(r, c));
        // The polygons go out in a single call so they can be filled as one shape rather than one
        // by one.
        Polygons(polys);
    }

    void Arc(ArcKind kind, Reader& r) {
        // The end point is stored before the start point, and the bounding box comes last.
        const QPointF end = PointYX(r), start = PointYX(r);
        ArcFamily(kind, RectBRTL(r), start, end);
    }

    // ---- text

    bool Text(std::uint16_t f, Reader& r) {
        if (f == META_TEXTOUT) {
            const std::int16_t n = r.S16();
            if (n < 0) throw BadRecord();
            TextRun run;
            run.text = Latin1(r.Bytes(std::uint64_t(n)), std::size_t(n));
            // Strings are padded to an even length. The pad byte has to be skipped here because
            // the reference point follows it.
            r.Skip(n & 1);
            run.reference = PointYX(r);
            // Qualified because the record handler named Text in this class hides the base method.
            Player::Text(run);
            return true;
        }
        if (f != META_EXTTEXTOUT) return false;
        TextRun run;
        run.reference = PointYX(r);
        const std::int16_t n = r.S16();
        if (n < 0) throw BadRecord();
        run.options = r.U16();
        // The rectangle is in the record just when one of these two option bits is set. Reading it
        // without them would consume the start of the string as coordinates. Its order is left,
        // top, right, bottom.
        if (run.options & 6) {
            const double l = r.S16(), t = r.S16(), rt = r.S16(), b = r.S16();
            run.rect = QRectF(QPointF(l, t), QPointF(rt, b));
        }
        run.text = Latin1(r.Bytes(std::uint64_t(n)), std::size_t(n));
        // An odd string at the very end of a record may lack its pad byte, and that is accepted.
        if (n & 1) r.Skip(std::min<std::uint64_t>(1, r.Remaining()));
        // Advances are optional: with fewer than n words left, dx stays empty and the font's own
        // widths apply.
        if (r.Has(std::uint64_t(n) * 2)) {
            for (std::int16_t i = 0; i < n; ++i)
                run.dx.push_back(r.S16());
            // Latin1 may have dropped trailing zeros. For three bytes of which the last is zero,
            // the text has 2 characters, so the 3 advances are cut to 2 to keep one per character.
            run.dx.resize(std::size_t(run.text.size()));
        }
        Player::Text(run);
        return true;
    }

    // ---- bitmaps

    // Blits without a bitmap are one word shorter than (function >> 8) + 3 words.
    static bool HasBitmap(std::uint16_t f, std::uint64_t bytes) {
        // The length includes the 6-byte record header. For 0x0922 the high byte is 9, so (9 + 3)
        // * 2 = 24 bytes marks a blit without a bitmap: 6 for the header and 18 for its
        // parameters.
        return bytes != ((f >> 8) + 3u) * 2;
    }

    // Takes the full record length as well as the reader, because the presence of a bitmap shows
    // in the length and not in a flag.
    bool Bitmaps(std::uint16_t f, Reader& r, std::uint64_t bytes) {
        switch (f) {
        case META_PATBLT: {
            const std::uint32_t rop = r.U32();
            const double h = r.S16(), w = r.S16();
            const QPointF p = PointYX(r);
            // The null image makes this a pattern-only operation.
            Blit(QRectF(p, QSizeF(w, h)), nullptr, {}, rop);
            break;
        }
        case META_BITBLT:
        case META_DIBBITBLT:
            BitBlt(r, f == META_DIBBITBLT, HasBitmap(f, bytes), false);
            break;
        case META_STRETCHBLT:
        case META_DIBSTRETCHBLT:
            BitBlt(r, f == META_DIBSTRETCHBLT, HasBitmap(f, bytes), true);
            break;
        case META_STRETCHDIB:
            StretchDib(r);
            break;
        case META_SETDIBTODEV:
            SetDibToDev(r);
            break;
        default:
            return false;
        }
        return true;
    }

    // Serves four record types. They differ in whether a source size is stored and whether a
    // bitmap follows; the fields must be read in this order since the bitmap begins right after
    // the destination point.
    void BitBlt(Reader& r, bool dib, bool hasBitmap, bool stretch) {
        const std::uint32_t rop = r.U32();
        double srcH = 0, srcW = 0;
        if (stretch) {
            srcH = r.S16();
            srcW = r.S16();
        }
        const QPointF src = PointYX(r);
        // The form without a bitmap has one extra word at this place. Leaving it unread would
        // shift the destination size and position by a word.
        if (!hasBitmap) r.U16();
        const double h = r.S16(), w = r.S16();
        const QPointF dest = PointYX(r);
        // A plain blit stores one size, which serves for both source and destination.
        if (!stretch) {
            srcW = w;
            srcH = h;
        }
        std::optional<QImage> image;
        // These records have no colour-usage field, unlike the ones read by StretchDib and
        // SetDibToDev, so 0 is passed.
        if (hasBitmap && dib) image = DecodePackedDib(r.Rest(), 0);
        if (hasBitmap && !image) return; // old device-dependent bitmaps are not drawn
        Blit(QRectF(dest, QSizeF(w, h)), image ? &*image : nullptr, QRectF(src, QSizeF(srcW, srcH)),
             rop);
    }

    void StretchDib(Reader& r) {
        const std::uint32_t rop = r.U32();
        const std::uint16_t usage = r.U16();
        const double srcH = r.S16(), srcW = r.S16();
        const QPointF src = PointYX(r);
        const double h = r.S16(), w = r.S16();
        const QPointF dest = PointYX(r);
        // A bitmap that cannot be decoded draws nothing, and playback goes on with the next
        // record.
        if (auto image = DecodePackedDib(r.Rest(), usage))
            Blit(QRectF(dest, QSizeF(w, h)), &*image, QRectF(src, QSizeF(srcW, srcH)), rop);
    }

    void SetDibToDev(Reader& r) {
        const std::uint16_t usage = r.U16();
        r.Skip(4); // scan count, start scan
        const QPointF src = PointYX(r);
        const double h = r.S16(), w = r.S16();
        const QPointF dest = PointYX(r);
        // No raster operation or separate source size is stored, so the code supplies a source
        // copy and uses the same width and height on both sides.
        if (auto image = DecodePackedDib(r.Rest(), usage))
            Blit(QRectF(dest, QSizeF(w, h)), &*image, QRectF(src, QSizeF(w, h)), 0x00CC0020);
    }

    // ---- clipping and regions

    bool Clipping(std::uint16_t f, Reader& r) {
        switch (f) {
        case META_INTERSECTCLIPRECT:
            IntersectClip(RectBRTL(r));
            break;
        case META_EXCLUDECLIPRECT:
            ExcludeClip(RectBRTL(r));
            break;
        case META_OFFSETCLIPRGN:
            OffsetClip(PointYX(r));
            break;
        case META_SELECTCLIPREGION: {
            // An index that does not lead to a region, such as an empty slot or a pen, removes the
            // clip instead of being ignored.
            const GdiObject* o = Object(r.U16());
            if (o && std::holds_alternative<RegionObject>(*o))
                SelectObject(*o);
            else
                ResetClip();
            break;
        }
        case META_FILLREGION: {
            // The region index is stored before the brush index. The brush is used for this fill
            // alone and does not become the selected one.
            const GdiObject* region = Object(r.U16());
            const GdiObject* brush = Object(r.U16());
            if (region && brush && std::holds_alternative<RegionObject>(*region) &&
                std::holds_alternative<BrushDef>(*brush))
                FillArea(std::get<RegionObject>(*region).area, std::get<BrushDef>(*brush));
            break;
        }
        case META_PAINTREGION: {
            const GdiObject* region = Object(r.U16());
            // Like the fill above, but with the brush currently selected in dc_.
            if (region && std::holds_alternative<RegionObject>(*region))
                FillArea(std::get<RegionObject>(*region).area, dc_.brush);
            break;
        }
        default:
            return false;
        }
        return true;
    }

    // The slot number is the object index used in records, and an empty optional is a free slot.
    // SaveDc and RestoreDc work on DcState, so the table is not rolled back with it.
    std::vector<std::optional<GdiObject>> objects_;
};

// A plain file's picture is its window, from the first window records.
QRectF PlainWindow(Reader file, std::size_t pos) {
    // Stays (0, 0) when no window extent is found; ReadWmfHeader then rejects the picture for
    // having no size.
    QPointF ext;
    while (file.Size() - pos >= 8) {
        Reader head = file.Sub(pos, 6);
        const std::uint64_t bytes = std::uint64_t(head.U32()) * 2;
        const std::uint16_t function = head.U16();
        if (bytes < 6 || bytes > file.Size() - pos || function == META_EOF) break;
        // 10 bytes are the 6-byte header plus the two extent words. The first such record wins and
        // ends the search.
        if (function == META_SETWINDOWEXT && bytes >= 10) {
            Reader r = file.Sub(pos + 6, 4);
            ext = PointYX(r);
            break;
        }
        pos += bytes;
    }
    // The box starts at 0, 0 whatever origin the file sets, because PageTransform subtracts it:
    // with window origin (500, 300), that point lands on (0, 0). Extents may be negative for a
    // flipped axis, so their magnitudes give the size.
    return QRectF(0, 0, std::abs(ext.x()), std::abs(ext.y()));
}

} // namespace

// Checks the file and gathers what playback needs. Sizes are tested before the fields are read, so
// a short file raises PictureError rather than BadRecord.
WmfHeader ReadWmfHeader(Reader file) {
    WmfHeader h;
    if (file.Size() < kHeaderSize) throw PictureError("Invalid metafile: the file is too short");
    if (file.U32() == kPlaceableKey) {
        // Both headers together take 22 + 18 = 40 bytes.
        if (file.Size() < kPlaceableSize + kHeaderSize)
            throw PictureError("Invalid metafile: the file is too short");
        h.placeable = true;
        file.Skip(2);
        const std::int32_t l = file.S16(), t = file.S16(), r = file.S16(), b = file.S16();
        h.unitsPerInch = file.U16();
        // The corners may be stored in either order; sorting them gives a box with no negative
        // size.
        h.device = QRectF(QPointF(std::min(l, r), std::min(t, b)),
                          QPointF(std::max(l, r), std::max(t, b)));
        h.firstRecord = kPlaceableSize;
    }
    // Goes back to the start of the standard header, since testing the key has already consumed 4
    // bytes.
    file.Seek(h.firstRecord);
    const std::uint16_t type = file.U16(), headerWords = file.U16();
    // The header length is in words: 9 words are the 18 bytes of kHeaderSize.
    if ((type != 1 && type != 2) || headerWords != 9)
        throw WrongFormatError("Invalid metafile: not a Windows metafile header");
    file.Skip(6);
    h.objects = file.U16();
    h.firstRecord += kHeaderSize;
    if (h.placeable && h.unitsPerInch == 0)
        throw PictureError("Invalid metafile: the placeable header gives 0 units per inch");
    // The placeable header supplies its own box; a plain file has to be searched for one. The
    // offset counts from the start of the file, so the current position of the reader does not
    // matter.
    if (!h.placeable) h.device = PlainWindow(file, h.firstRecord);
    // Besides refusing empty pictures, this keeps the extents that WmfPlayer starts with above
    // zero.
    if (h.device.width() <= 0 || h.device.height() <= 0)
        throw PictureError("Invalid metafile: the picture has no size");
    h.picture = h.device;
    return h;
}

// The header must come from ReadWmfHeader on the same file, because Play relies on its record
// offset being within the data.
void PlayWmf(QPainter& painter, Reader file, const WmfHeader& header, const QRectF& target) {
    WmfPlayer player(painter, header, target, nullptr);
    player.Play(file, header.firstRecord);
}

QRectF MeasureWmf(Reader file, const WmfHeader& header) {
    // Player requires a painter even for measuring, so a one-pixel image provides one.
    QImage scratch(1, 1, QImage::Format_ARGB32);
    QPainter painter(&scratch);
    QRectF bounds;
    {
        // Using the device box as target makes the target area equal to the picture area, so the
        // bounds come out in the picture's own device units.
        WmfPlayer player(painter, header, header.device, &bounds);
        player.Play(file, header.firstRecord);
    }
    return bounds;
}

} // namespace orbelin::metafile
