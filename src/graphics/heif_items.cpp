/*
 * Finds the size at which a picture's primary item is composed by walking the file's nested boxes,
 * without decoding any pixels. The top-level boxes lead to meta, whose children give the primary
 * item's id, each item's type and where each item's bytes lie. For a grid or an overlay, the first
 * bytes of that item are then gathered from the file or from idat, and the sides are read from
 * them. The two size functions share that one walk and differ in what they do with damage, while
 * the check for a cut file looks at the top-level boxes alone.
 */
#include "graphics/heif_items.h"

#include "core/errors.h"
#include "graphics/graphics.h"

#include <map>
#include <string>
#include <vector>

namespace orbelin {
namespace {

// Big-endian reads within [at, end) of data; a read past the end fails the reader for good.
class Reader {
public:
    // at must not be beyond end: the room left is computed as an unsigned difference, which would
    // wrap to a huge number.
    Reader(const QByteArray& data, std::size_t at, std::size_t end)
        : data_(reinterpret_cast<const unsigned char*>(data.constData())), at_(at), end_(end) {}
    std::uint64_t Read(int bytes) {
        // A failed read also uses up the range, so callers can make several reads in a row and
        // test Ok() once after them. A width of 0 succeeds, gives 0 and moves nothing, which
        // readLocations relies on for absent fields.
        if (bytes < 0 || std::size_t(bytes) > end_ - at_) {
            ok_ = false;
            at_ = end_;
            return 0;
        }
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | data_[at_++];
        return v;
    }
    std::size_t At() const { return at_; }
    std::size_t End() const { return end_; }
    bool Ok() const { return ok_; }

private:
    const unsigned char* data_;
    std::size_t at_;
    std::size_t end_;
    bool ok_ = true;
};

// Both positions count from the start of the whole data, not of the enclosing box, so a box's
// contents can be passed to boxesIn or a Reader as they are.
struct Box {
    std::uint32_t type = 0;
    std::size_t body = 0; // where its contents start
    std::size_t end = 0;
};

// Going through uint8_t keeps a char above 127 from being sign-extended over the other bytes.
// "grid" becomes 0x67726964, the value a big-endian 4-byte read gives.
constexpr std::uint32_t fourcc(const char (&s)[5]) {
    return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
           std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3]));
}

// The boxes in [at, end), in order; stops at the first one that does not fit.
std::vector<Box> boxesIn(const QByteArray& data, std::size_t at, std::size_t end) {
    std::vector<Box> boxes;
    while (end - at >= 8) {
        Reader r(data, at, end);
        std::uint64_t size = r.Read(4);
        Box box;
        box.type = std::uint32_t(r.Read(4));
        // A size of 1 means the real size follows the type in 8 bytes; a size of 0 means the box
        // runs to the end of the range.
        if (size == 1) size = r.Read(8);
        if (size == 0) size = end - at;
        // The size counts the header too, so one smaller than the header just read (8 or 16 bytes)
        // is refused; at therefore moves on with every box kept. With 10 bytes left, a box
        // claiming 16 ends the walk.
        if (!r.Ok() || size < r.At() - at || size > end - at) break;
        box.body = r.At();
        box.end = at + std::size_t(size);
        boxes.push_back(box);
        at = box.end;
    }
    return boxes;
}

// The offset already includes the item's base and counts from the start of the file or of idat's
// contents, as the method says. A length of 0 means up to the end of that region.
struct Extent {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

struct Location {
    int method = 0; // 0: in the file, 1: in idat
    std::vector<Extent> extents;
};

std::map<std::uint32_t, Location> readLocations(const QByteArray& data, const Box& iloc) {
    std::map<std::uint32_t, Location> items;
    Reader r(data, iloc.body, iloc.end);
    const int version = int(r.Read(1));
    r.Read(3);
    const int sizes = int(r.Read(1));
    // Each half of these bytes is a field width in bytes: 0x44 gives 4-byte offsets and 4-byte
    // lengths, and 0 means the field is absent.
    const int offsetSize = sizes >> 4;
    const int lengthSize = sizes & 15;
    const int more = int(r.Read(1));
    const int baseSize = more >> 4;
    const int indexSize = version >= 1 ? more & 15 : 0;
    const std::uint64_t count = r.Read(version < 2 ? 2 : 4);
    // Testing Ok() here ends the loop soon after the box runs out, however large a count it
    // claims.
    for (std::uint64_t i = 0; i < count && r.Ok(); ++i) {
        const auto id = std::uint32_t(r.Read(version < 2 ? 2 : 4));
        Location location;
        if (version >= 1) location.method = int(r.Read(2) & 15);
        r.Read(2); // data reference
        const std::uint64_t base = r.Read(baseSize);
        const std::uint64_t extents = r.Read(2);
        for (std::uint64_t e = 0; e < extents && r.Ok(); ++e) {
            r.Read(indexSize);
            Extent extent;
            extent.offset = base + r.Read(offsetSize);
            extent.length = r.Read(lengthSize);
            location.extents.push_back(extent);
        }
        // An entry cut short is dropped rather than kept with zeros for what was missing; a
        // repeated id replaces the earlier entry.
        if (r.Ok()) items[id] = location;
    }
    return items;
}

// An item's bytes, as far as they lie within the file (or idat); at most limit of them.
// whole is cleared when an extent passes the end of where it lies.
QByteArray itemData(const QByteArray& data, const Location& location, const Box* idat,
                    std::size_t limit, bool* whole) {
    QByteArray out;
    for (const Extent& extent : location.extents) {
        std::size_t start = 0;
        std::size_t end = std::size_t(data.size());
        if (location.method == 1) {
            if (!idat) return {};
            start = idat->body;
            end = idat->end;
        } else if (location.method != 0) {
            return {};
        }
        if (extent.offset > end - start) {
            *whole = false;
            return {};
        }
        start += std::size_t(extent.offset);
        // A clipped extent still gives the bytes that exist: in a file of 100 bytes, offset 90
        // with length 20 yields 10 bytes and clears whole.
        if (extent.length > end - start) *whole = false;
        const std::size_t length =
            extent.length == 0 ? end - start
                               : std::size_t(std::min<std::uint64_t>(extent.length, end - start));
        out.append(data.constData() + start,
                   qsizetype(std::min(length, limit - std::size_t(out.size()))));
        // Stopping here also keeps the unsigned limit - out.size() above from wrapping on the next
        // extent.
        if (std::size_t(out.size()) >= limit) break;
    }
    return out;
}

} // namespace

namespace {

struct Composition {
    bool derived = false; // the primary item is a grid or an overlay
    std::optional<ComposedSize> size;
    bool whole = true; // its data lie within their box
};

Composition composition(const QByteArray& data) {
    Composition result;
    const std::size_t size = std::size_t(data.size());
    const Box* meta = nullptr;
    const std::vector<Box> top = boxesIn(data, 0, size);
    // The last meta box wins. The pointer refers into top, as idat later does into inside, so
    // neither vector may change while they are used.
    for (const Box& box : top)
        if (box.type == fourcc("meta")) meta = &box;
    // meta's children follow 4 bytes of version and flags; without those, the start passed to
    // boxesIn below would lie beyond its end.
    if (!meta || meta->end - meta->body < 4) return result;

    std::optional<std::uint32_t> primary;
    std::map<std::uint32_t, std::uint32_t> types;
    std::map<std::uint32_t, Location> locations;
    const Box* idat = nullptr;
    const std::vector<Box> inside = boxesIn(data, meta->body + 4, meta->end);
    // The children may come in any order, so they are only collected here and matched by id after
    // the loop.
    for (const Box& box : inside) {
        if (box.type == fourcc("pitm")) {
            Reader r(data, box.body, box.end);
            const int version = int(r.Read(1));
            r.Read(3);
            const auto id = std::uint32_t(r.Read(version == 0 ? 2 : 4));
            if (r.Ok()) primary = id;
        } else if (box.type == fourcc("iinf")) {
            Reader r(data, box.body, box.end);
            const int version = int(r.Read(1));
            r.Read(3);
            r.Read(version == 0 ? 2 : 4);
            if (!r.Ok()) continue;
            for (const Box& infe : boxesIn(data, r.At(), box.end)) {
                if (infe.type != fourcc("infe")) continue;
                Reader e(data, infe.body, infe.end);
                const int entryVersion = int(e.Read(1));
                e.Read(3);
                if (entryVersion < 2) continue;
                const auto id = std::uint32_t(e.Read(entryVersion == 2 ? 2 : 4));
                e.Read(2); // protection
                const auto type = std::uint32_t(e.Read(4));
                if (e.Ok()) types[id] = type;
            }
        } else if (box.type == fourcc("iloc")) {
            locations = readLocations(data, box);
        } else if (box.type == fourcc("idat")) {
            idat = &box;
        }
    }
    if (!primary) return result;
    const auto type = types.find(*primary);
    const auto location = locations.find(*primary);
    if (type == types.end()) return result;
    const bool grid = type->second == fourcc("grid");
    const bool overlay = type->second == fourcc("iovl");
    // Set before the location is looked up, so that a grid or overlay without one is refused by
    // CheckComposedSize instead of passing as a coded picture.
    result.derived = grid || overlay;
    if (!result.derived) return result;
    if (location == locations.end()) {
        result.whole = false;
        return result;
    }

    // 64 bytes are ample: with 4-byte sides a grid's fields take 12 bytes and an overlay's 18.
    const QByteArray item = itemData(data, location->second, idat, 64, &result.whole);
    Reader r(item, 0, std::size_t(item.size()));
    r.Read(1); // version
    const int flags = int(r.Read(1));
    if (grid)
        r.Read(2); // rows and columns, less one
    else
        r.Read(8); // the canvas's fill colour
    // The lowest flag bit selects 4-byte sides. A grid item 00 00 01 02 0F C0 0B D0 has it clear:
    // 2 rows, 3 columns, 4032 x 3024.
    const int sideBytes = (flags & 1) ? 4 : 2;
    ComposedSize composed;
    composed.width = std::int64_t(r.Read(sideBytes));
    composed.height = std::int64_t(r.Read(sideBytes));
    if (r.Ok()) result.size = composed;
    return result;
}

} // namespace

// Sizes read from a clipped extent are still returned here; only CheckComposedSize looks at whole.
std::optional<ComposedSize> PrimaryComposedSize(const QByteArray& data) {
    return composition(data).size;
}

void CheckComposedSize(const QByteArray& data, std::int64_t width, std::int64_t height) {
    const Composition found = composition(data);
    // libheif reads past the end of the box that holds the sizes, or finds them elsewhere.
    if (found.derived && (!found.size || !found.whole))
        throw PictureError("Damaged: the size the picture is composed at cannot be read");
    const std::optional<ComposedSize>& composed = found.size;
    // Only a picture that is not known to be a grid or an overlay gets here without a size; it has
    // nothing to compare.
    if (!composed) return;
    CheckPictureSize(composed->width, composed->height);
    if (composed->width != width || composed->height != height)
        throw PictureError("Damaged: composed at " + std::to_string(composed->width) + " x " +
                           std::to_string(composed->height) + " for a picture of " +
                           std::to_string(width) + " x " + std::to_string(height));
}

bool BoxesEndEarly(const QByteArray& data) {
    const std::size_t end = std::size_t(data.size());
    const std::vector<Box> boxes = boxesIn(data, 0, end);
    // Fewer than 8 bytes after the last box also count as an early end, since no header fits in
    // them; empty data do not.
    return (boxes.empty() ? 0 : boxes.back().end) < end;
}

} // namespace orbelin
