/*
 * Builds WMF and EMF files in memory, so that a test can state a drawing as a list of records.
 * Bytes appends little-endian fields; the record functions wrap such fields in a size and a type;
 * Wmf and Emf put a file header in front of the finished records. Neither adds the end record, so
 * the caller puts kWmfEof or kEmfEof last. Sizes and counts are derived from the data unless a
 * caller passes its own, which makes inconsistent files possible.
 */
#pragma once
// Tiny metafiles written byte by byte for the tests.

#include <QByteArray>
#include <QRect>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

namespace recipes {

struct Bytes {
    QByteArray b;
    Bytes& u8(unsigned v) {
        b.append(char(v & 0xFF));
        return *this;
    }
    // Low byte first: 0x1234 is written as 34 12. Bits above the sixteenth are dropped, so a
    // negative coordinate cast to unsigned keeps its 16-bit two's complement form, -1 becoming FF
    // FF.
    Bytes& u16(unsigned v) { return u8(v).u8(v >> 8); }
    Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& s32(std::int32_t v) { return u32(std::uint32_t(v)); }
    Bytes& f32(float v) {
        std::uint32_t bits;
        // Copies the bit pattern, since a cast would convert the value: 1.0f is written as
        // 0x3F800000.
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    Bytes& raw(const QByteArray& more) {
        b.append(more);
        return *this;
    }
    operator QByteArray() const { return b; }
};

// ---- WMF: a record is size in words (32 bits), function (16 bits), 16-bit parameters.

inline QByteArray WmfRaw(std::uint16_t function, const QByteArray& params,
                         std::optional<std::uint32_t> sizeWords = std::nullopt) {
    // The three words are the size field itself and the function number. A rectangle with four
    // parameters thus states 3 + 4 = 7. The payload should have an even number of bytes, because
    // an odd one would be rounded down.
    return Bytes()
        .u32(sizeWords.value_or(std::uint32_t(3 + params.size() / 2)))
        .u16(function)
        .raw(params);
}

// Parameters are written in the order given. Most GDI calls store theirs last to first, so callers
// reverse them.
inline QByteArray WmfRec(std::uint16_t function, std::initializer_list<int> params) {
    Bytes p;
    for (int v : params)
        p.u16(unsigned(v));
    return WmfRaw(function, p);
}

inline const QByteArray kWmfEof = WmfRec(0x0000, {});

// Placeable header (22 bytes) then the 18-byte header.
inline QByteArray Wmf(const std::vector<QByteArray>& records, bool placeable = true,
                      QRect bbox = QRect(QPoint(0, 0), QPoint(100, 100)), int inch = 96,
                      int objects = 16) {
    Bytes out;
    if (placeable) {
        out.u32(0x9AC6CDD7).u16(0);
        out.u16(unsigned(bbox.left()))
            .u16(unsigned(bbox.top()))
            .u16(unsigned(bbox.right()))
            .u16(unsigned(bbox.bottom()));
        // Units per inch, a reserved field and the checksum. The checksum stays zero whatever the
        // box holds.
        out.u16(unsigned(inch)).u32(0).u16(0);
    }
    // Type 1, a header of 9 words, version 0x0300. The file size and the largest record size are
    // left at zero and not worked out from the records.
    out.u16(1).u16(9).u16(0x0300).u32(0).u16(unsigned(objects)).u32(0).u16(0);
    for (const QByteArray& r : records)
        out.raw(r);
    return out;
}

// Rectangle(left, top, right, bottom): parameters in reverse.
inline QByteArray WmfRect(int l, int t, int r, int b) {
    return WmfRec(0x041B, {b, r, t, l});
}
inline QByteArray WmfWindow(int x, int y, int w, int h) {
    Bytes out;
    // Origin, then extent, each with y before x. The result is two records in one array, which is
    // fine for Wmf, as it only joins them.
    out.raw(WmfRec(0x020B, {y, x})).raw(WmfRec(0x020C, {h, w}));
    return out;
}
inline QByteArray WmfBrush(std::uint32_t colour, int style = 0, int hatch = 0) {
    // Creating an object does not select it. WMF gives it the lowest free slot, and WmfSelect must
    // name that slot.
    return WmfRaw(0x02FC, Bytes().u16(unsigned(style)).u32(colour).u16(unsigned(hatch)));
}
inline QByteArray WmfPen(int style, int width, std::uint32_t colour) {
    return WmfRaw(0x02FA, Bytes().u16(unsigned(style)).u16(unsigned(width)).u16(0).u32(colour));
}
inline QByteArray WmfSelect(int index) {
    return WmfRec(0x012D, {index});
}
inline QByteArray WmfDelete(int index) {
    return WmfRec(0x01F0, {index});
}

// Objects 0 (null pen) and 1 (white brush) selected, and a white rectangle over the whole
// window, so what the test draws is placed in the window rather than fitted to itself.
inline std::vector<QByteArray> WmfCanvas(int size = 100) {
    // Slots 0 and 1 are now taken, so the first object that a test creates after this gets slot 2
    // and the next one slot 3.
    return {WmfWindow(0, 0, size, size), WmfPen(5, 0, 0), WmfSelect(0),
            WmfBrush(0xFFFFFF),          WmfSelect(1),    WmfRect(0, 0, size, size)};
}

// ---- EMF: type and size (32 bits each), then the fields.

inline QByteArray EmfRec(std::uint32_t type, const QByteArray& payload,
                         std::optional<std::uint32_t> size = std::nullopt) {
    // Unlike WMF, the size is in bytes and includes the 8 bytes of type and size: a rectangle
    // record is 8 + 16 = 24.
    return Bytes().u32(type).u32(size.value_or(std::uint32_t(8 + payload.size()))).raw(payload);
}

inline QByteArray Rect32(int l, int t, int r, int b) {
    return Bytes().s32(l).s32(t).s32(r).s32(b);
}

// No palette entries; the last field repeats the record's size, 8 + 12 = 20.
inline const QByteArray kEmfEof = EmfRec(14, Bytes().u32(0).u32(16).u32(20));

// A reference device of 1000 x 1000 pixels on 254 x 254 mm (100 dpi); the frame of
// 2540 x 2540 hundredths of a millimetre is then 100 x 100 device pixels.
inline QByteArray Emf(const std::vector<QByteArray>& records,
                      QRect frame = QRect(QPoint(0, 0), QPoint(2540, 2540)),
                      QRect bounds = QRect(QPoint(0, 0), QPoint(99, 99)),
                      std::optional<std::uint32_t> headerSize = std::nullopt) {
    // The records are joined first because the header states their total size and number.
    QByteArray body;
    for (const QByteArray& r : records)
        body.append(r);
    Bytes h;
    h.raw(Rect32(bounds.left(), bounds.top(), bounds.right(), bounds.bottom()));
    h.raw(Rect32(frame.left(), frame.top(), frame.right(), frame.bottom()));
    // The header record is 88 bytes long and is counted as a record itself, hence the + 1. Each
    // element of records must hold exactly one record, or the count is wrong. headerSize changes
    // only the size in the header record, not the file size here.
    h.u32(0x464D4520)
        .u32(0x10000)
        .u32(std::uint32_t(88 + body.size()))
        .u32(std::uint32_t(records.size() + 1));
    h.u16(16).u16(0).u32(0).u32(0).u32(0);
    h.s32(1000).s32(1000).s32(254).s32(254);
    return Bytes().raw(EmfRec(1, h, headerSize)).raw(body);
}

inline QByteArray EmfRect(int l, int t, int r, int b) {
    return EmfRec(43, Rect32(l, t, r, b));
}
inline QByteArray EmfEllipse(int l, int t, int r, int b) {
    return EmfRec(42, Rect32(l, t, r, b));
}
inline QByteArray EmfBrush(int index, std::uint32_t colour, int style = 0, int hatch = 0) {
    return EmfRec(
        39, Bytes().u32(unsigned(index)).u32(unsigned(style)).u32(colour).u32(unsigned(hatch)));
}
inline QByteArray EmfPen(int index, int style, int width, std::uint32_t colour) {
    return EmfRec(38,
                  Bytes().u32(unsigned(index)).u32(unsigned(style)).s32(width).s32(0).u32(colour));
}
inline QByteArray EmfSelect(std::uint32_t index) {
    return EmfRec(37, Bytes().u32(index));
}
inline QByteArray EmfNullPen() {
    // The high bit marks a stock object, so nothing has to be created first; 8 is the null pen.
    return EmfSelect(0x80000008);
}
inline QByteArray EmfPoint(std::uint32_t type, int x, int y) {
    return EmfRec(type, Bytes().s32(x).s32(y));
}

// POLYGON16-style records: bounds, count, 16-bit points.
inline QByteArray EmfPoly16(std::uint32_t type, std::initializer_list<int> xy,
                            std::optional<std::uint32_t> count = std::nullopt) {
    Bytes p;
    // The bounds are left empty. A count passed in replaces the real one without changing the
    // points that follow.
    p.raw(Rect32(0, 0, 0, 0)).u32(count.value_or(std::uint32_t(xy.size() / 2)));
    for (int v : xy)
        p.u16(unsigned(v));
    return EmfRec(type, p);
}

// A 24-bit bottom-up DIB: BITMAPINFOHEADER and rows padded to 4 bytes; pixels top-down as
// 0xRRGGBB.
inline QByteArray Dib24Info(int w, int h) {
    // The positive height marks the rows as bottom-up. The image size may be zero because the
    // pixels are not compressed.
    return Bytes().u32(40).s32(w).s32(h).u16(1).u16(24).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
}
inline QByteArray Dib24Bits(int w, int h, const std::vector<std::uint32_t>& topDown) {
    Bytes bits;
    // Starts with the last row of topDown, which must hold w * h colours. Each pixel is stored
    // blue, green, red.
    for (int y = h - 1; y >= 0; --y) {
        int n = 0;
        for (int x = 0; x < w; ++x, n += 3) {
            const std::uint32_t c = topDown[std::size_t(y * w + x)];
            bits.u8(c & 0xFF).u8((c >> 8) & 0xFF).u8((c >> 16) & 0xFF);
        }
        // A row of 2 pixels has 6 bytes and gets 2 of padding; a row of 4 pixels has 12 and gets
        // none.
        while (n % 4)
            bits.u8(0), ++n;
    }
    return bits;
}

} // namespace recipes
