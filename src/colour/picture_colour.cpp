// Deliberate behaviours on unusual input, and choices that were ours to make:
// - A profile is read only when CheckIcc finds nothing wrong (its counts of text records and
//   curve entries too, which lcms2 would allocate by before reading); otherwise the picture shows
//   as sRGB and the reason is kept for the status bar and the decode tool.
// - Device links, abstract and named-colour profiles describe no picture: ignored.
// - A profile for other components than the picture's (a CMYK profile in an RGB picture) is
//   ignored.
// - The status bar's name comes from the profile's description ("Display P3", "Adobe RGB");
//   any other profile is "ICC", and one describing itself as sRGB is not named.
// - HDR code points (PQ, HLG) are tone-mapped to the screen as docs/colour.md says; code
//   points we cannot show are ignored with the reason, the picture shown as decoded.
#include "colour/picture_colour.h"

#include "colour/lcms_context.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace orbelin::colour {
namespace {

// The fixed header ends where the tag table begins: a four-byte count at offset 128, then
// twelve-byte entries from 132. That is why the size tests add 4 to this.
constexpr std::size_t kHeaderBytes = 128;
constexpr std::uint32_t kMaxTags = 200;

// ICC numbers are big-endian. Each byte is widened before its shift, since a first byte of 0x80 or
// more shifted by 24 would not fit an int. The caller must already know that four bytes are there.
std::uint32_t be32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}
std::uint16_t be16(const unsigned char* p) {
    return std::uint16_t(p[0] << 8 | p[1]);
}

// Signatures come from the profile itself, so a byte outside printable ASCII turns into a question
// mark before it reaches a message.
std::string fourCc(std::uint32_t v) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((v >> shift) & 0xFF);
        s += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return s;
}

// The array reference admits just four-character literals, so short names carry their padding
// space, as in "RGB " or "XYZ ". The casts to uint8_t keep a signed char from spreading its sign
// over the higher bytes.
constexpr std::uint32_t sig(const char (&s)[5]) {
    return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
           std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3]));
}

// The entries of a colour table of grid points per input and outputs each, or more than
// kMaxTableEntries when beyond it.
std::size_t tableEntries(const unsigned char* grid, int inputs, int outputs) {
    // Testing after each factor keeps the product from wrapping: it is at most 2^22 before being
    // multiplied by at most 255. A grid of 33 with 3 inputs and 3 outputs gives 3 * 33 * 33 * 33 =
    // 107811 entries.
    std::size_t entries = std::size_t(outputs);
    for (int i = 0; i < inputs; ++i) {
        entries *= grid[i];
        if (entries > kMaxTableEntries) return kMaxTableEntries + 1;
    }
    return entries;
}

// A lut8 or lut16 tag (the older LUTs): channel counts and the table inside the tag.
std::string checkOldLut(const unsigned char* tag, std::size_t size, bool sixteen) {
    // The reads up to offset 51 need these bytes. A lut8 tag's curves start at 48 already, but
    // they take at least 512 bytes, so no complete one is turned away here.
    if (size < 52) return "colour table tag too short";
    const int inputs = tag[8], outputs = tag[9], grid = tag[10];
    // The upper bound of 15 also keeps tableEntries inside the 16 grid counts built below.
    if (inputs < 1 || inputs > 15 || outputs < 1 || outputs > 15)
        return "colour table with " + std::to_string(inputs) + " inputs and " +
               std::to_string(outputs) + " outputs";
    // The older LUTs state one grid size for all inputs, while tableEntries takes one per input,
    // so the value is repeated.
    const unsigned char grids[16] = {
        std::uint8_t(grid), std::uint8_t(grid), std::uint8_t(grid), std::uint8_t(grid),
        std::uint8_t(grid), std::uint8_t(grid), std::uint8_t(grid), std::uint8_t(grid),
        std::uint8_t(grid), std::uint8_t(grid), std::uint8_t(grid), std::uint8_t(grid),
        std::uint8_t(grid), std::uint8_t(grid), std::uint8_t(grid), std::uint8_t(grid)};
    const std::size_t entries = tableEntries(grids, inputs, outputs);
    if (entries > kMaxTableEntries) return "colour table too large";
    // A lut8 has curves of 256 one-byte entries starting at 48. A lut16 states its curve lengths
    // at 48 and 50, so its data starts at 52.
    std::size_t inEntries = 256, outEntries = 256, at = 48;
    if (sixteen) {
        inEntries = be16(tag + 48);
        outEntries = be16(tag + 50);
        at = 52;
        if (inEntries < 2 || inEntries > 4096 || outEntries < 2 || outEntries > 4096)
            return "colour table curves of a wrong size";
    }
    const std::size_t unit = sixteen ? 2 : 1;
    // The data are input curves, colour table and output curves, one after another. A lut8 of 3
    // inputs, 3 outputs and grid 33 needs 48 + 768 + 107811 + 768 = 109395 bytes. The limits
    // tested above keep the sum far from overflowing.
    const std::size_t need =
        at + unit * (inEntries * std::size_t(inputs) + entries + outEntries * std::size_t(outputs));
    if (need > size) return "colour table outside its tag";
    return {};
}

// An lutAtoB or lutBtoA tag: channel counts, and the grid of its colour table if it has one.
std::string checkNewLut(const unsigned char* tag, std::size_t size) {
    if (size < 32) return "colour table tag too short";
    const int inputs = tag[8], outputs = tag[9];
    if (inputs < 1 || inputs > 15 || outputs < 1 || outputs > 15)
        return "colour table with " + std::to_string(inputs) + " inputs and " +
               std::to_string(outputs) + " outputs";
    // Five offsets, counted from the tag's start, say where the curves, matrix and colour table
    // lie. Zero means the part is absent, and it passes this test.
    for (std::size_t at = 12; at <= 28; at += 4) {
        if (be32(tag + at) >= size) return "colour table outside its tag";
    }
    const std::uint32_t clut = be32(tag + 24);
    if (clut == 0) return {};
    // The colour table opens with 20 bytes: 16 grid counts, one precision byte and 3 of padding.
    // They must be inside the tag before the grid and precision are read.
    if (std::size_t(clut) + 20 > size) return "colour table outside its tag";
    const unsigned char* grid = tag + clut;
    const std::size_t entries = tableEntries(grid, inputs, outputs);
    if (entries > kMaxTableEntries) return "colour table too large";
    // This is the number of bytes per entry, so it multiplies the entry count below: a grid of 17
    // with 3 inputs and 3 outputs at precision 2 takes 14739 * 2 = 29478 bytes after the 20.
    const std::size_t precision = grid[16];
    if (precision != 1 && precision != 2) return "colour table of a wrong precision";
    if (std::size_t(clut) + 20 + entries * precision > size) return "colour table outside its tag";
    return {};
}

// Tags whose counts lcms2 allocates by before reading (a text's records, a curve's entries):
// the counts must fit the tag.
std::string checkCounted(const unsigned char* tag, std::size_t size, std::uint32_t type,
                         const std::string& name) {
    if (type == sig("mluc")) {
        if (size < 16) return "text tag " + name + " too short";
        // Records of 12 bytes follow the first 16. Dividing the room by 12, rather than
        // multiplying the count, cannot overflow whatever count is stated: a tag of 40 bytes has
        // room for (40 - 16) / 12 = 2.
        const std::size_t records = be32(tag + 8), recordSize = be32(tag + 12);
        if (recordSize != 12 || records > (size - 16) / 12)
            return "text tag " + name + " of a wrong size";
    } else if (type == sig("desc")) {
        // The length test comes first because size - 12 would wrap round to a huge number for a
        // shorter tag, and any count would then pass.
        if (size < 12 || be32(tag + 8) > size - 12) return "text tag " + name + " of a wrong size";
    } else if (type == sig("curv")) {
        // Entries are 16-bit and start at 12, so a tag of 14 bytes may state one entry at most. A
        // count of 0 passes, being the format's way to write a straight line.
        if (size < 12 || be32(tag + 8) > (size - 12) / 2)
            return "curve tag " + name + " of a wrong size";
    }
    return {};
}

// Relies on CheckIcc having passed: it admits just these two signatures and "RGB ", so whatever is
// left here is RGB.
Space spaceOf(std::uint32_t signature) {
    if (signature == sig("GRAY")) return Space::Grey;
    if (signature == sig("CMYK")) return Space::Cmyk;
    return Space::Rgb;
}

const char* spaceName(Space space) {
    switch (space) {
    case Space::Grey:
        return "grey";
    case Space::Cmyk:
        return "CMYK";
    case Space::Rgb:
        break;
    }
    return "RGB";
}

// The sRGB test comes first and yields an empty name, but the picture still counts as Kind::Icc
// and keeps its profile. An empty description ends up as "ICC".
QString nameOfDescription(const std::string& description) {
    const QString d = QString::fromStdString(description);
    if (d.startsWith(QLatin1String("sRGB"), Qt::CaseInsensitive)) return {};
    if (d.contains(QLatin1String("P3"))) return QStringLiteral("Display P3");
    if (d.contains(QLatin1String("Adobe RGB"), Qt::CaseInsensitive) ||
        d.contains(QLatin1String("AdobeRGB"), Qt::CaseInsensitive))
        return QStringLiteral("Adobe RGB");
    return QStringLiteral("ICC");
}

// The buffer starts zeroed, so a profile without a readable description gives an empty string.
// Longer text is cut to 255 characters.
std::string descriptionOf(cmsHPROFILE profile) {
    char text[256] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
    text[sizeof text - 1] = '\0';
    return text;
}

} // namespace

// Works from the header to the tag table to each tag's contents, and each test makes the reads
// after it valid, so their order matters. The first fault found is returned as the reason. An
// empty array fails at once as too short.
std::string CheckIcc(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const std::size_t size = std::size_t(bytes.size());
    if (size < kHeaderBytes + 4) return "profile too short";
    if (size > kMaxProfileBytes) return "profile too large";
    if (be32(p + 36) != sig("acsp")) return "not an ICC profile";
    // Bytes after the declared size are tolerated, but the tag table and tags are measured against
    // the declared size, not the array's.
    const std::size_t declared = be32(p);
    if (declared > size) return "profile truncated";
    if (declared < kHeaderBytes + 4) return "profile size field wrong";
    const std::uint32_t deviceClass = be32(p + 12);
    if (deviceClass == sig("link") || deviceClass == sig("abst") || deviceClass == sig("nmcl"))
        return "a " + fourCc(deviceClass) + " profile describes no picture";
    // A colour space added here needs a case in spaceOf too, or it would be taken for RGB.
    const std::uint32_t colourSpace = be32(p + 16);
    if (colourSpace != sig("RGB ") && colourSpace != sig("GRAY") && colourSpace != sig("CMYK"))
        return "unsupported colour space " + fourCc(colourSpace);
    const std::uint32_t connection = be32(p + 20);
    if (connection != sig("XYZ ") && connection != sig("Lab "))
        return "unsupported connection space " + fourCc(connection);
    const std::uint32_t tags = be32(p + kHeaderBytes);
    if (tags > kMaxTags) return "too many tags";
    if (kHeaderBytes + 4 + std::size_t(tags) * 12 > declared)
        return "tag table outside the profile";
    for (std::uint32_t i = 0; i < tags; ++i) {
        const unsigned char* entry = p + kHeaderBytes + 4 + std::size_t(i) * 12;
        const std::size_t offset = be32(entry + 4), length = be32(entry + 8);
        // The length is compared with what remains after the offset, never added to it, so huge
        // values cannot wrap past the test. The offset must be tested first for that subtraction
        // to hold. Entries may share the same data.
        if (offset < kHeaderBytes + 4 || offset > declared || length > declared - offset)
            return "tag " + fourCc(be32(entry)) + " outside the profile";
        // A tag's data begin with a four-byte type and four reserved bytes. The checks below are
        // chosen by that type, not by the tag's name in the table.
        if (length < 8) return "tag " + fourCc(be32(entry)) + " too short";
        const unsigned char* tag = p + offset;
        const std::uint32_t type = be32(tag);
        std::string why;
        if (type == sig("mft1")) why = checkOldLut(tag, length, false);
        if (type == sig("mft2")) why = checkOldLut(tag, length, true);
        if (type == sig("mAB ") || type == sig("mBA ")) why = checkNewLut(tag, length);
        if (why.empty()) why = checkCounted(tag, length, type, fourCc(be32(entry)));
        if (!why.empty()) return why;
    }
    return {};
}

// The cheap checks run before lcms2 is given anything, and each failure comes back as Ignored with
// its reason, so callers always get a usable colour.
PictureColour PictureColour::FromIcc(const QByteArray& bytes, Space space) {
    if (const std::string why = CheckIcc(bytes); !why.empty()) return Ignored(why);
    // Offset 16 can be read without another size test because CheckIcc has just required a whole
    // header.
    const Space stored =
        spaceOf(be32(reinterpret_cast<const unsigned char*>(bytes.constData()) + 16));
    if (stored != space)
        return Ignored(std::string("a ") + spaceName(stored) + " profile for " + spaceName(space) +
                       " pixels");
    // Declared before the profile, so it is destroyed after it: the profile is closed while its
    // context still exists.
    lcms::Context context = lcms::NewContext();
    if (!context) return Ignored("out of memory");
    std::string why;
    const lcms::Profile profile =
        lcms::Open(cmsContext(context.get()), bytes.constData(), std::size_t(bytes.size()), &why);
    if (!profile) return Ignored(why);
    // The opened profile serves to prove that lcms2 accepts the bytes and to give the name. It is
    // closed on return, and the colour keeps the bytes themselves.
    PictureColour colour;
    colour.kind_ = Kind::Icc;
    colour.space_ = space;
    colour.icc_ = bytes;
    colour.name_ = nameOfDescription(descriptionOf(cmsHPROFILE(profile.get())));
    return colour;
}

// Both lists must contain the value. The matrix, range and peak play no part in the answer.
bool ShowableCicp(const Cicp& cicp) {
    static constexpr int primaries[] = {1, 2, 5, 6, 9, 11, 12};
    static constexpr int transfers[] = {1, 2, 4, 5, 6, 8, 13, 14, 15, 16, 18};
    return std::find(std::begin(primaries), std::end(primaries), cicp.primaries) !=
               std::end(primaries) &&
           std::find(std::begin(transfers), std::end(transfers), cicp.transfer) !=
               std::end(transfers);
}

PictureColour PictureColour::FromCicp(const Cicp& cicp) {
    // Unspecified (2) counts as sRGB's value for each part separately, so 1/13, 2/2 and 1/2 all
    // give sRGB, while 1/1 goes on as code points with the BT.709 transfer.
    const bool srgbPrimaries = cicp.primaries == 1 || cicp.primaries == 2;
    const bool srgbTransfer = cicp.transfer == 13 || cicp.transfer == 2;
    if (srgbPrimaries && srgbTransfer) return Srgb();
    if (!ShowableCicp(cicp))
        return Ignored("unsupported code points " + std::to_string(cicp.primaries) + "/" +
                       std::to_string(cicp.transfer));
    PictureColour colour;
    colour.kind_ = Kind::Cicp;
    // The peak is normalised next because operator== compares it. PQ with a stated 12000 is kept
    // as 10000, and HLG with a stated 1000 becomes 0, so HLG pictures differing just in that
    // number stay equal.
    colour.cicp_ = cicp;
    // Only PQ's curve depends on the peak; one the file states wrongly is not stated.
    colour.cicp_.peak = cicp.transfer == 16 && std::isfinite(cicp.peak) && cicp.peak > 0
                            ? std::min(cicp.peak, 10000.0)
                            : 0;
    // The transfer is tested before the primaries, so 9/16 is named "HDR PQ" rather than
    // "BT.2020". A pair such as 1/1 falls through to "CICP".
    if (cicp.transfer == 16)
        colour.name_ = QStringLiteral("HDR PQ");
    else if (cicp.transfer == 18)
        colour.name_ = QStringLiteral("HDR HLG");
    else if (cicp.primaries == 12)
        colour.name_ = QStringLiteral("Display P3");
    else if (cicp.primaries == 9)
        colour.name_ = QStringLiteral("BT.2020");
    else
        colour.name_ = QStringLiteral("CICP");
    return colour;
}

// The kind alone makes IsSrgb true, so the picture is treated as sRGB. The name stays empty, and
// the reason is found through Reason or Describe.
PictureColour PictureColour::Ignored(std::string reason) {
    PictureColour colour;
    colour.kind_ = Kind::Ignored;
    colour.reason_ = std::move(reason);
    return colour;
}

// The code points are printed as they were stated, so an unspecified 2 stays a 2. Range and peak
// are left out, which means that unequal colours can share a description.
std::string PictureColour::Describe() const {
    switch (kind_) {
    case Kind::Srgb:
        return "srgb";
    case Kind::Icc:
        return "icc";
    case Kind::Cicp:
        return "cicp " + std::to_string(cicp_.primaries) + "/" + std::to_string(cicp_.transfer) +
               "/" + std::to_string(cicp_.matrix);
    case Kind::Ignored:
        break;
    }
    return "ignored: " + reason_;
}

// Compares what affects conversion. Two sRGB colours are equal, and so are two ignored ones
// whatever their reasons. ICC profiles are compared byte by byte, so two that mean the same
// colours but differ in a byte are unequal.
bool PictureColour::operator==(const PictureColour& other) const {
    if (kind_ != other.kind_ || space_ != other.space_) return false;
    if (kind_ == Kind::Icc) return icc_ == other.icc_;
    if (kind_ == Kind::Cicp)
        return cicp_.primaries == other.cicp_.primaries && cicp_.transfer == other.cicp_.transfer &&
               cicp_.matrix == other.cicp_.matrix && cicp_.fullRange == other.cicp_.fullRange &&
               cicp_.peak == other.cicp_.peak;
    return true;
}

QByteArray BuildRgbProfile(const double white[2], const double red[2], const double green[2],
                           const double blue[2], double encodingGamma) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well. It
    // also keeps the division below away from zero.
    if (!(encodingGamma > 0.01 && encodingGamma < 100)) return {};
    lcms::Context context = lcms::NewContext();
    if (!context) return {};
    const cmsContext c = cmsContext(context.get());
    const cmsCIExyY whitePoint{white[0], white[1], 1.0};
    const cmsCIExyYTRIPLE primaries{
        {red[0], red[1], 1.0}, {green[0], green[1], 1.0}, {blue[0], blue[1], 1.0}};
    // The curve has to undo the encoding, hence the reciprocal: samples encoded with 0.45455 get a
    // curve of gamma 2.2.
    cmsToneCurve* curve = cmsBuildGamma(c, 1.0 / encodingGamma);
    if (!curve) return {};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const lcms::Profile profile(cmsCreateRGBProfileTHR(c, &whitePoint, &primaries, curves));
    // The profile holds its own copy of the curve, so this one is freed here, ahead of the null
    // test, and both outcomes release it.
    cmsFreeToneCurve(curve);
    // Failure is reported by the empty result alone. Dropping the message keeps it from being
    // taken later for the reason of another call on this thread.
    lcms::TakeError();
    if (!profile) return {};
    // Saving runs twice: with no buffer it just reports the size, then it fills an array of that
    // size. The size variable is passed again as the room available.
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(cmsHPROFILE(profile.get()), nullptr, &size) || size == 0) return {};
    QByteArray bytes(qsizetype(size), '\0');
    if (!cmsSaveProfileToMem(cmsHPROFILE(profile.get()), bytes.data(), &size)) return {};
    return bytes;
}

} // namespace orbelin::colour
