// Records drawing expected pixels. Colours are COLORREFs (0x00BBGGRR) in the recipes and
// QRgb (0xRRGGBB) in the checks.
#include "helpers.h"
#include "recipes.h"

#include <QFileInfo>
#include <QPdfWriter>
#include <QTemporaryDir>

using namespace recipes;
using namespace helpers;

namespace {

constexpr std::uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;
constexpr QRgb R = 0xFFFF0000, G = 0xFF00FF00, B = 0xFF0000FF, W = 0xFFFFFFFF, K = 0xFF000000;

struct Probe {
    int x, y;
    QRgb colour;
};

struct DrawCase {
    const char* name;
    QByteArray data;
    std::vector<Probe> probes;
};

void Check(const DrawCase& c) {
    // The default picture is 100 x 100, the same as the drawing area of the recipes, so probe
    // coordinates can be read as logical units unless a case changes the mapping.
    const QImage image = Render(c.data);
    // Colours must match exactly, so a probe belongs well inside a shape or well outside it, where
    // smoothing of edges cannot reach. Comparing as text makes a failure print #FF0000 and not a
    // decimal number.
    for (const Probe& p : c.probes)
        EXPECT_EQ(Hex(Pixel(image, p.x, p.y)), Hex(p.colour))
            << c.name << ": pixel (" << p.x << ", " << p.y << ")";
}

// The canvas goes first, since its white rectangle would otherwise cover the drawing, and the end
// record last. The null pen stays selected, so shapes have no outline unless a case selects a pen.
QByteArray WmfOn(std::vector<QByteArray> records) {
    std::vector<QByteArray> all = WmfCanvas();
    all.insert(all.end(), records.begin(), records.end());
    all.push_back(kWmfEof);
    return Wmf(all);
}

// The point count, then x and y of each point in reading order. Polygons are not reversed the way
// the parameters of a rectangle are.
QByteArray WmfPoly(std::uint16_t function, std::initializer_list<int> xy) {
    Bytes p;
    p.u16(unsigned(xy.size() / 2));
    for (int v : xy)
        p.u16(unsigned(v));
    return WmfRaw(function, p);
}

// 2 x 2: red, green over blue, white
QByteArray Dib2x2() {
    return Bytes()
        .raw(Dib24Info(2, 2))
        .raw(Dib24Bits(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}));
}

QByteArray WmfFont(int height, const char* face = "DejaVu Sans") {
    Bytes p;
    // A negative height asks for the height of the characters and not of the line cell; 700 is
    // bold. The closing u32 stands for four one-byte fields, which makes 18 bytes before the face
    // name.
    p.u16(unsigned(height)).u16(0).u16(0).u16(0).u16(700).u8(0).u8(0).u8(0).u8(0).u32(0);
    QByteArray name(face);
    // The name field has a fixed 32 bytes: a shorter name is filled up with zeros, a longer one is
    // cut.
    name.resize(32, '\0');
    return WmfRaw(0x02FB, p.raw(name));
}

// A one-rectangle region (20, 20)-(60, 60): the documented 14-byte header before the
// bounding box, or the 12-byte one some writers use (its size field then at offset 6).
QByteArray WmfRegion(bool shortHeader) {
    // The size field counts the whole region: header, 8 bytes of box and 12 bytes of scan. That is
    // 14 + 20 = 34 for the long header, where it stands at offset 8, and 12 + 20 = 32 for the
    // short one. A reader can tell the two apart by which offset holds a fitting value.
    Bytes p;
    p.u16(0).u16(6);
    if (shortHeader)
        p.u16(0).u16(32);
    else
        p.u32(0).u16(34);
    p.u16(1).u16(4);                   // scan count, largest scan
    p.u16(20).u16(20).u16(60).u16(60); // bounding box
    // The number of x values is written both before and after the scan, so the scan takes six
    // 16-bit values.
    p.u16(2).u16(20).u16(60).u16(20).u16(60).u16(
        2); // one scan: 2 x values, top, bottom, left, right
    return WmfRaw(0x06FF, p);
}

// Raw parameter lists are in file order, last argument first: the ellipse's {100, 100, 0, 0} is
// bottom, right, top, left. The pie's list begins with the end point (50, 0) and the start point
// (100, 50), each y first, and then has the box. The chord uses the same points, but is cut along
// the line between them, so (80, 20) is filled and (55, 45), on the centre's side of that line,
// stays white.
TEST(WmfRecords, DrawExpectedPixels) {
    // Cases that start with this brush have it in slot 2. A region or pen created next gets slot
    // 3, which is why the fill region record says {3, 2}: region, then brush. In the deletion case
    // blue has to leave slot 2 for red to land there; otherwise selecting 2 would not give red.
    const QByteArray red = WmfBrush(kRed);
    // Each probe pair has one point that the feature paints and one that it must leave alone, so
    // ignoring a clip or a fill rule fails as surely as drawing nothing. In the stretched bitmap
    // each source pixel covers 50 x 50, and the probes at 25 and 75 sit in the middle of those
    // blocks. The inverting case turns red FF0000 into 00FFFF on the left half only.
    const DrawCase cases[] = {
        {"rectangle",
         WmfOn({red, WmfSelect(2), WmfRect(20, 20, 80, 80)}),
         {{50, 50, R}, {10, 10, W}, {90, 90, W}}},
        {"ellipse",
         WmfOn({WmfBrush(kBlue), WmfSelect(2), WmfRec(0x0418, {100, 100, 0, 0})}),
         {{50, 50, B}, {3, 3, W}, {96, 96, W}}},
        {"round rectangle",
         WmfOn({red, WmfSelect(2), WmfRec(0x061C, {40, 40, 90, 90, 10, 10})}),
         {{50, 50, R}, {12, 12, W}}},
        {"polygon",
         WmfOn({WmfBrush(kGreen), WmfSelect(2), WmfPoly(0x0324, {10, 10, 90, 10, 10, 90})}),
         {{20, 20, G}, {80, 80, W}}},
        // two squares, the inner one a hole under ALTERNATE, filled under WINDING
        {"poly-polygon alternate",
         WmfOn({red, WmfSelect(2), WmfRec(0x0106, {1}),
                WmfRec(0x0538,
                       {2, 4, 4, 10, 10, 90, 10, 90, 90, 10, 90, 30, 30, 70, 30, 70, 70, 30, 70})}),
         {{20, 20, R}, {50, 50, W}}},
        {"poly-polygon winding",
         WmfOn({red, WmfSelect(2), WmfRec(0x0106, {2}),
                WmfRec(0x0538,
                       {2, 4, 4, 10, 10, 90, 10, 90, 90, 10, 90, 30, 30, 70, 30, 70, 70, 30, 70})}),
         {{20, 20, R}, {50, 50, R}}},
        // counter-clockwise from 3 o'clock to 12 o'clock: the top-right quarter
        {"pie",
         WmfOn({red, WmfSelect(2), WmfRec(0x081A, {0, 50, 50, 100, 100, 100, 0, 0})}),
         {{70, 30, R}, {30, 30, W}, {30, 70, W}, {70, 70, W}}},
        {"chord",
         WmfOn({red, WmfSelect(2), WmfRec(0x0830, {0, 50, 50, 100, 100, 100, 0, 0})}),
         {{80, 20, R}, {55, 45, W}, {30, 70, W}}},
        {"null brush keeps the inside",
         WmfOn({WmfBrush(0, 1), WmfSelect(2), WmfPen(0, 6, kRed), WmfSelect(3),
                WmfRect(20, 20, 80, 80)}),
         {{50, 50, W}, {20, 50, R}}},
        {"thick line",
         WmfOn({WmfPen(0, 6, kBlue), WmfSelect(2), WmfRec(0x0214, {50, 10}),
                WmfRec(0x0213, {50, 90})}),
         {{50, 50, B}, {50, 40, W}}},
        {"polyline",
         WmfOn({WmfPen(0, 6, kBlue), WmfSelect(2), WmfPoly(0x0325, {10, 20, 90, 20, 90, 90})}),
         {{50, 20, B}, {90, 50, B}, {50, 50, W}}},
        {"intersect clip",
         WmfOn({red, WmfSelect(2), WmfRec(0x0416, {100, 50, 0, 0}), WmfRect(0, 0, 100, 100)}),
         {{25, 50, R}, {75, 50, W}}},
        {"exclude clip",
         WmfOn({red, WmfSelect(2), WmfRec(0x0415, {100, 50, 0, 0}), WmfRect(0, 0, 100, 100)}),
         {{25, 50, W}, {75, 50, R}}},
        {"restore drops the clip",
         WmfOn({red, WmfSelect(2), WmfRec(0x001E, {}), WmfRec(0x0416, {100, 50, 0, 0}),
                WmfRec(0x0127, {-1}), WmfRect(0, 0, 100, 100)}),
         {{75, 50, R}}},
        // the window doubles: logical 100..200 is the lower-right quarter
        {"window extent",
         WmfOn({red, WmfSelect(2), WmfRec(0x020C, {200, 200}), WmfRect(100, 100, 200, 200)}),
         {{75, 75, R}, {25, 25, W}}},
        {"window origin",
         WmfOn({red, WmfSelect(2), WmfRec(0x020B, {50, 50}), WmfRect(50, 50, 100, 100)}),
         {{25, 25, R}, {75, 75, W}}},
        {"deleted object frees its slot",
         WmfOn({WmfBrush(kBlue), WmfDelete(2), red, WmfSelect(2), WmfRect(0, 0, 100, 100)}),
         {{50, 50, R}}},
        {"stretched DIB",
         WmfOn({WmfRaw(0x0F43, Bytes()
                                   .u32(0x00CC0020)
                                   .u16(0)
                                   .u16(2)
                                   .u16(2)
                                   .u16(0)
                                   .u16(0)
                                   .u16(100)
                                   .u16(100)
                                   .u16(0)
                                   .u16(0)
                                   .raw(Dib2x2()))}),
         {{25, 25, R}, {75, 25, G}, {25, 75, B}, {75, 75, W}}},
        {"DIB bit blit",
         WmfOn({WmfRaw(
             0x0940,
             Bytes().u32(0x00CC0020).u16(0).u16(0).u16(2).u16(2).u16(10).u16(10).raw(Dib2x2()))}),
         {{10, 10, R}, {11, 10, G}, {10, 11, B}, {50, 50, W}}},
        {"pattern blit with the brush",
         WmfOn({red, WmfSelect(2),
                WmfRaw(0x061D, Bytes().u32(0x00F00021).u16(50).u16(50).u16(0).u16(0))}),
         {{25, 25, R}, {75, 75, W}}},
        {"ROP2 not inverts",
         WmfOn({red, WmfSelect(2), WmfRect(0, 0, 100, 100), WmfRec(0x0104, {6}),
                WmfRect(0, 0, 50, 100)}),
         {{25, 50, 0xFF00FFFF}, {75, 50, R}}},
        {"fill region",
         WmfOn({red, WmfRegion(false), WmfRec(0x0228, {3, 2})}),
         {{40, 40, R}, {70, 70, W}, {10, 10, W}}},
        {"fill region, short header",
         WmfOn({red, WmfRegion(true), WmfRec(0x0228, {3, 2})}),
         {{40, 40, R}, {70, 70, W}}},
        {"clip to region",
         WmfOn({red, WmfSelect(2), WmfRegion(false), WmfRec(0x012C, {3}), WmfRect(0, 0, 100, 100)}),
         {{40, 40, R}, {70, 70, W}}},
        {"set pixel",
         WmfOn({WmfRaw(0x041F, Bytes().u32(kBlue).u16(40).u16(30))}),
         {{30, 40, B}, {31, 41, W}}},
    };
    // Check uses EXPECT, so a failing case does not stop the ones after it.
    for (const DrawCase& c : cases)
        Check(c);
}

TEST(WmfRecords, TextIsDrawnAtItsReference) {
    // 20-unit bold text "HH" at (10, 10), top-left aligned, black on a transparent background
    Bytes text;
    // Length, characters, then y and x. The characters must fill whole words; two letters need no
    // padding.
    text.u16(2).raw("HH").u16(10).u16(10);
    const QImage image =
        Render(WmfOn({WmfFont(-20), WmfSelect(2), WmfRec(0x0102, {1}), WmfRaw(0x0521, text)}));
    // Counts ink and does not compare glyphs, because the font may be replaced by another one
    // where it is not installed.
    EXPECT_GT(Inked(image, QRect(10, 10, 30, 22)), 40);
    EXPECT_EQ(Inked(image, QRect(0, 40, 100, 60)), 0);
    // Were (10, 10) taken as the baseline, the letters would stand above row 10 and leave ink in
    // rows 0 to 8.
    EXPECT_EQ(Inked(image, QRect(0, 0, 100, 9)), 0);

    // EXTTEXTOUT with an opaque rectangle in the background colour
    Bytes ext;
    // y = 60, x = 10, two characters, option 2 for an opaque rectangle, then the rectangle as
    // left, top, right, bottom: (0, 60) to (50, 95).
    ext.u16(60).u16(10).u16(2).u16(2).u16(0).u16(60).u16(50).u16(95).raw("HH");
    // The colour is split into two words, the low one first, so {0x00FF, 0} is red.
    const QImage opaque = Render(WmfOn({WmfRec(0x0201, {0x00FF, 0}), WmfRaw(0x0A32, ext)}));
    // The lower right corner of that rectangle, away from the start of the text, so the colour
    // there is the background.
    EXPECT_EQ(Hex(Pixel(opaque, 48, 92)), Hex(R));
}

// There is no canvas, so the brush and the pen take slots 0 and 1. The placeable box is 0 to 100,
// and placing by it would leave (5, 5) white. Red there shows that the 20-unit square has been
// enlarged five times.
TEST(WmfRecords, DrawnBoundsFillTheRectangle) {
    // Nothing covers the window: the one rectangle drawn fills the picture.
    const QImage image = Render(Wmf({WmfBrush(kRed), WmfSelect(0), WmfPen(5, 0, 0), WmfSelect(1),
                                     WmfRect(40, 40, 60, 60), kWmfEof}));
    EXPECT_EQ(Hex(Pixel(image, 5, 5)), Hex(R));
    EXPECT_EQ(Hex(Pixel(image, 95, 95)), Hex(R));
}

TEST(WmfRecords, DrawScalesIntoTheRectangleAndClipsToIt) {
    std::vector<QByteArray> records = WmfCanvas();
    // The end record has to stay last, so it is inserted together with the drawing, behind the
    // canvas.
    records.insert(records.end(), {WmfBrush(kRed), WmfSelect(2), WmfRect(0, 0, 50, 50), kWmfEof});
    // The 100-unit canvas goes into 40 pixels starting at 20, a scale of 0.4. The red square from
    // 0 to 50 therefore covers pixels 20 to 40, which includes (25, 25) and leaves (50, 50) white.
    const QImage image = Render(Wmf(records), QSize(100, 100), QRect(20, 20, 40, 40));
    EXPECT_EQ(Hex(Pixel(image, 25, 25)), Hex(R));
    EXPECT_EQ(Hex(Pixel(image, 50, 50)), Hex(W));
    // Row 19 here and column 60 below are left out, which allows one pixel of rounding at the edge
    // of the target.
    EXPECT_EQ(Inked(image, QRect(0, 0, 100, 19)), 0);
    EXPECT_EQ(Inked(image, QRect(61, 0, 39, 100)), 0);
}

// ---- EMF

QByteArray EmfOn(std::vector<QByteArray> records) {
    // The list is taken by value, so the caller's copy stays without the end record. No canvas is
    // needed: the default frame is 100 x 100 device pixels, which places the drawing, and the
    // white comes from Render. The default pen is still selected, so shapes have an outline unless
    // a case selects the null pen.
    records.push_back(kEmfEof);
    return Emf(records);
}

QByteArray PolyPoly16(std::uint32_t type, std::vector<std::vector<int>> polys) {
    Bytes p;
    std::uint32_t total = 0;
    for (const auto& poly : polys)
        total += std::uint32_t(poly.size() / 2);
    // The number of polygons, the number of points in them together, each polygon's own count,
    // then the points. Two squares give 2, 8, 4, 4 and sixteen coordinates. The counts have to
    // stand before the first point, hence the separate loops.
    p.raw(Rect32(0, 0, 0, 0)).u32(std::uint32_t(polys.size())).u32(total);
    for (const auto& poly : polys)
        p.u32(std::uint32_t(poly.size() / 2));
    for (const auto& poly : polys)
        for (int v : poly)
            p.u16(unsigned(v));
    return EmfRec(type, p);
}

QByteArray Xform(std::uint32_t type, float m11, float m12, float m21, float m22, float dx, float dy,
                 std::optional<std::uint32_t> mode = std::nullopt) {
    Bytes p;
    // A point maps to x' = m11 * x + m21 * y + dx and y' = m12 * x + m22 * y + dy.
    p.f32(m11).f32(m12).f32(m21).f32(m22).f32(dx).f32(dy);
    // Only the record that modifies the transform, type 36, has this field; type 35 ends after the
    // matrix.
    if (mode) p.u32(*mode);
    return EmfRec(type, p);
}

QByteArray StretchDibits(int x, int y, int w, int h) {
    const QByteArray info = Dib24Info(2, 2);
    const QByteArray bits = Dib24Bits(2, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
    // 8 bytes of type and size, 16 of bounds and 14 fields of 4 bytes make 80. Offsets count from
    // the start of the record, so the bitmap header is at 80 and, being 40 bytes long, puts the
    // pixels at 120. A field added below must be added here too.
    const std::uint32_t fixed = 80; // header, bounds and fields
    Bytes p;
    p.raw(Rect32(0, 0, 0, 0)).s32(x).s32(y).s32(0).s32(0).s32(2).s32(2);
    p.u32(fixed)
        .u32(std::uint32_t(info.size()))
        .u32(fixed + std::uint32_t(info.size()))
        .u32(std::uint32_t(bits.size()));
    // The target size comes after the raster operation, apart from the target position. A negative
    // width is passed through and mirrors the picture about x.
    p.u32(0).u32(0x00CC0020).s32(w).s32(h).raw(info).raw(bits);
    return EmfRec(81, p);
}

QByteArray EmfFont(int index, int height) {
    Bytes p;
    p.u32(unsigned(index)).s32(height).s32(0).s32(0).s32(0).s32(700).u8(0).u8(0).u8(0).u8(0).u32(0);
    const QString face = QStringLiteral("DejaVu Sans");
    // The face name takes 32 UTF-16 units whatever its length; the ones after the name are zero
    // and end it.
    for (int i = 0; i < 32; ++i)
        p.u16(i < face.size() ? face[i].unicode() : 0);
    return EmfRec(82, p);
}

QByteArray ExtTextOutW(int x, int y, const QString& text) {
    Bytes p;
    p.raw(Rect32(0, 0, 0, 0)).u32(1).f32(1).f32(1);
    // 76 is the offset of the characters from the start of the record: 8 bytes of type and size,
    // 28 up to the position, and 40 from there to the end of the fixed fields. The zero at the end
    // says that no table of letter spacing follows.
    p.s32(x).s32(y).u32(std::uint32_t(text.size())).u32(76).u32(0).raw(Rect32(0, 0, 0, 0)).u32(0);
    for (QChar c : text)
        p.u16(c.unicode());
    // Records are a multiple of 4 bytes long: three characters take 6 bytes and need 2 more.
    if (text.size() % 2) p.u16(0);
    return EmfRec(84, p);
}

TEST(EmfRecords, DrawExpectedPixels) {
    // EMF records name their object index themselves, unlike WMF with its lowest free slot. Index
    // 0 is not used for created objects, so the brushes start at 1.
    const QByteArray red = EmfBrush(1, kRed);
    // Selects whatever object has index 1, so the ellipse case gets its blue brush with it.
    const QByteArray selRed = EmfSelect(1);
    // In the lometric case 127 units are 12.7 mm, and 12.7 * 3.937 is 50 pixels; y is negative
    // because that mode points upwards. In the anisotropic case a window of 10 x 10 maps onto 100
    // x 100 pixels, so 5 to 10 becomes 50 to 100. The two pies have the same end points; only the
    // arc direction differs, which swaps the quarter for the other three.
    const DrawCase cases[] = {
        {"rectangle",
         EmfOn({red, selRed, EmfNullPen(), EmfRect(20, 20, 80, 80)}),
         {{50, 50, R}, {10, 10, W}}},
        {"stock black brush",
         EmfOn({EmfSelect(0x80000004), EmfRect(20, 20, 80, 80)}),
         {{50, 50, K}}},
        {"ellipse",
         EmfOn({EmfBrush(1, kBlue), selRed, EmfEllipse(0, 0, 100, 100)}),
         {{50, 50, B}, {3, 3, W}}},
        {"polygon16",
         EmfOn({red, selRed, EmfPoly16(86, {10, 10, 90, 10, 10, 90})}),
         {{20, 20, R}, {80, 80, W}}},
        {"polyline16 thick",
         EmfOn({EmfPen(2, 0, 6, kBlue), EmfSelect(2), EmfPoly16(87, {10, 20, 90, 20})}),
         {{50, 20, B}, {50, 40, W}}},
        {"poly-polygon16 alternate",
         EmfOn({red, selRed, EmfRec(19, Bytes().u32(1)),
                PolyPoly16(91,
                           {{10, 10, 90, 10, 90, 90, 10, 90}, {30, 30, 70, 30, 70, 70, 30, 70}})}),
         {{20, 20, R}, {50, 50, W}}},
        {"path filled",
         EmfOn({red, selRed, EmfRec(59, {}), EmfPoint(27, 10, 10), EmfPoint(54, 90, 10),
                EmfPoint(54, 10, 90), EmfRec(61, {}), EmfRec(60, {}),
                EmfRec(62, Rect32(0, 0, 0, 0))}),
         {{20, 20, R}, {80, 80, W}}},
        {"path stroked, not filled",
         EmfOn({red, selRed, EmfPen(2, 0, 4, kBlue), EmfSelect(2), EmfRec(59, {}),
                EmfPoint(27, 10, 10), EmfPoint(54, 90, 10), EmfPoint(54, 10, 90), EmfRec(61, {}),
                EmfRec(60, {}), EmfRec(64, Rect32(0, 0, 0, 0))}),
         {{50, 10, B}, {20, 20, W}}},
        {"world transform halves",
         EmfOn({red, selRed, EmfNullPen(), Xform(35, 0.5f, 0, 0, 0.5f, 0, 0),
                EmfRect(0, 0, 100, 100)}),
         {{25, 25, R}, {75, 75, W}}},
        {"modified world transform moves",
         EmfOn(
             {red, selRed, EmfNullPen(), Xform(36, 1, 0, 0, 1, 50, 0, 4), EmfRect(0, 0, 50, 100)}),
         {{75, 50, R}, {25, 50, W}}},
        // LOMETRIC: 0.1 mm units, y up; the reference device has 3.937 pixels per mm
        {"lometric map mode",
         EmfOn({red, selRed, EmfNullPen(), EmfRec(17, Bytes().u32(2)), EmfRect(0, 0, 127, -127)}),
         {{25, 25, R}, {75, 75, W}}},
        {"anisotropic window",
         EmfOn({red, selRed, EmfNullPen(), EmfRec(17, Bytes().u32(8)), EmfPoint(9, 10, 10),
                EmfPoint(11, 100, 100), EmfRect(5, 5, 10, 10)}),
         {{75, 75, R}, {25, 25, W}}},
        {"intersect clip",
         EmfOn({red, selRed, EmfNullPen(), EmfRec(30, Rect32(0, 0, 50, 100)),
                EmfRect(0, 0, 100, 100)}),
         {{25, 50, R}, {75, 50, W}}},
        {"save and restore",
         EmfOn({red, selRed, EmfNullPen(), EmfRec(33, {}), EmfRec(30, Rect32(0, 0, 50, 100)),
                EmfRec(34, Bytes().s32(-1)), EmfRect(0, 0, 100, 100)}),
         {{75, 50, R}}},
        {"clip region in device units",
         EmfOn(
             {red, selRed, EmfNullPen(),
              EmfRec(
                  75, Bytes()
                          .u32(48)
                          .u32(5)
                          .u32(32)
                          .u32(1)
                          .u32(1)
                          .u32(16)
                          .raw(Rect32(0, 0, 50, 50))
                          .raw(Rect32(50, 50, 100, 100))),
              EmfRect(0, 0, 100, 100)}),
         {{75, 75, R}, {25, 25, W}}},
        {"stretch DIB bits",
         EmfOn({StretchDibits(0, 0, 100, 100)}),
         {{25, 25, R}, {75, 25, G}, {25, 75, B}, {75, 75, W}}},
        {"stretch DIB bits mirrored",
         EmfOn({StretchDibits(100, 0, -100, 100)}),
         {{25, 25, G}, {75, 25, R}}},
        {"pie",
         EmfOn({red, selRed, EmfNullPen(),
                EmfRec(47, Bytes().raw(Rect32(0, 0, 100, 100)).s32(100).s32(50).s32(50).s32(0))}),
         {{70, 30, R}, {30, 70, W}}},
        {"clockwise pie",
         EmfOn({red, selRed, EmfNullPen(), EmfRec(57, Bytes().u32(2)),
                EmfRec(47, Bytes().raw(Rect32(0, 0, 100, 100)).s32(100).s32(50).s32(50).s32(0))}),
         {{70, 30, W}, {30, 70, R}}},
        {"set pixel", EmfOn({EmfRec(15, Bytes().s32(30).s32(40).u32(kBlue))}), {{30, 40, B}}},
    };
    for (const DrawCase& c : cases)
        Check(c);

    // A horizontal hatch on a transparent background fills some rows and leaves others.
    const QImage hatched = Render(EmfOn({EmfBrush(1, kRed, 2, 0), selRed, EmfNullPen(),
                                         EmfRec(18, Bytes().u32(1)), EmfRect(0, 0, 100, 100)}));
    const int inked = Inked(hatched, QRect(10, 10, 80, 80));
    // Of the 6400 pixels examined, more than 320 and fewer than 3200 must be inked. A solid fill
    // would give 6400 and an ignored brush 0, so both fail.
    EXPECT_GT(inked, 80 * 80 / 20);
    EXPECT_LT(inked, 80 * 80 / 2);
}

TEST(EmfRecords, UnicodeTextIsDrawn) {
    // The three characters are Latin, accented and Cyrillic, so the text cannot pass through a
    // single 8-bit Latin code page. Their odd number also exercises the padding in ExtTextOutW.
    const QImage image = Render(EmfOn({EmfFont(1, -20), EmfSelect(1), EmfRec(18, Bytes().u32(1)),
                                       ExtTextOutW(10, 10, QStringLiteral(u"Hé\u0416"))}));
    EXPECT_GT(Inked(image, QRect(10, 10, 50, 22)), 40);
    EXPECT_EQ(Inked(image, QRect(0, 40, 100, 60)), 0);
}

// A world transform with an enormous shear made Qt's glyph cache fail on a null bitmap;
// such text is drawn as outlines.
TEST(EmfRecords, SheardTextDoesNotBreakTheGlyphCache) {
    // The shear is m21, so each unit of y moves a point sideways by that many units. Both signs
    // and a milder value are tried.
    for (float shear : {524055.0f, -3000.0f, 40.0f}) {
        QImage image;
        // Only the absence of an exception is checked. The picture is not examined, since so
        // strong a shear may carry the text out of it.
        ASSERT_NO_THROW(
            image = Render(EmfOn({Xform(35, 1, 0, shear, 1, 0, 0), EmfFont(1, -400), EmfSelect(1),
                                  ExtTextOutW(10, 10, QStringLiteral("libUEMF"))}),
                           QSize(40, 33)))
            << shear;
    }
}

TEST(EmfRecords, UnknownRecordsAreSkipped) {
    // The unknown record has 8 bytes of payload and states a size of 16. The reader has to step
    // over it by that size; a wrong step would miss the brush or the rectangle behind it, and the
    // centre would not be red.
    const QImage image = Render(EmfOn({EmfRec(0x7777, Bytes().u32(1).u32(2)), EmfBrush(1, kRed),
                                       EmfSelect(1), EmfRect(0, 0, 100, 100)}));
    EXPECT_EQ(Hex(Pixel(image, 50, 50)), Hex(R));
}

} // namespace

namespace {

// Printers take vector drawing and no raster operations: playing onto a PDF writer with
// raster operations in the file draws the plain copy instead of failing.
TEST(MetafileDevices, PlaysOntoAVectorDevice) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("out.pdf");
    orbelin::MetafileGraphic m;
    // Record 20 sets the raster operation, here 7, which combines the pen with the pixels already
    // there by exclusive or. It comes before the rectangle and the text, so both are drawn while
    // it is in force.
    m.LoadFromData(Emf({EmfBrush(1, 0x0000FF), EmfSelect(1), EmfRec(20, Bytes().u32(7)),
                        EmfRect(0, 0, 100, 100), EmfFont(2, -20), EmfSelect(2),
                        ExtTextOutW(10, 10, QStringLiteral("Hi")), kEmfEof}));
    {
        // The painter is declared after the writer and so is destroyed first, which ends the
        // drawing while its device still exists. Both are gone at the end of the block, so the
        // file is complete when its size is read.
        QPdfWriter pdf(path);
        QPainter p(&pdf);
        m.Draw(p, QRect(0, 0, 2000, 2000));
    }
    // A rough sign that a document was written; what the page shows is not examined.
    EXPECT_GT(QFileInfo(path).size(), 500);
}

} // namespace
