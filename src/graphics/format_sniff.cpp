#include "graphics/format_sniff.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace orbelin {
namespace {

// The bytes seen so far; every read is bounds-checked, out of range reads as absent.
class Bytes {
public:
    Bytes(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t size() const { return size_; }
    bool has(std::size_t at, std::string_view text) const {
        return at <= size_ && size_ - at >= text.size() &&
               std::memcmp(data_ + at, text.data(), text.size()) == 0;
    }
    int byte(std::size_t at) const { return at < size_ ? data_[at] : -1; }
    std::uint32_t le16(std::size_t at) const {
        return at + 2 <= size_ ? std::uint32_t(data_[at] | data_[at + 1] << 8) : 0xFFFFFFFF;
    }
    std::uint32_t le32(std::size_t at) const {
        return at + 4 <= size_ ? le16(at) | le16(at + 2) << 16 : 0xFFFFFFFF;
    }
    std::uint32_t be32(std::size_t at) const {
        return at + 4 <= size_
                   ? std::uint32_t(data_[at]) << 24 | std::uint32_t(data_[at + 1]) << 16 |
                         std::uint32_t(data_[at + 2]) << 8 | data_[at + 3]
                   : 0xFFFFFFFF;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
};

using namespace std::string_view_literals;

bool isBmp(const Bytes& b) {
    // "BM" alone starts many a text; the info header's size must be one that exists.
    static constexpr std::array<std::uint32_t, 7> kInfoSizes{12, 40, 52, 56, 64, 108, 124};
    return b.has(0, "BM") &&
           std::find(kInfoSizes.begin(), kInfoSizes.end(), b.le32(14)) != kInfoSizes.end();
}

bool isIco(const Bytes& b) {
    // Reserved 0, type 1, at least one entry whose reserved byte is 0.
    return b.le16(0) == 0 && b.le16(2) == 1 && b.le16(4) >= 1 && b.le16(4) != 0xFFFFFFFF &&
           b.byte(6 + 3) == 0;
}

bool isWmf(const Bytes& b) {
    if (b.le32(0) == 0x9AC6CDD7) return true; // the placeable header's key
    // A bare header: in memory or on disk, 9 words long, Windows 3.0 or 2.0.
    return (b.le16(0) == 1 || b.le16(0) == 2) && b.le16(2) == 9 &&
           (b.le16(4) == 0x0300 || b.le16(4) == 0x0100);
}

bool isEmf(const Bytes& b) {
    return b.le32(0) == 1 && b.has(40, " EMF");
}

bool isPcx(const Bytes& b) {
    const int version = b.byte(1), encoding = b.byte(2), bits = b.byte(3);
    return b.byte(0) == 0x0A && (version == 0 || (version >= 2 && version <= 5)) &&
           (encoding == 0 || encoding == 1) && (bits == 1 || bits == 2 || bits == 4 || bits == 8);
}

// An ISO base media file: its first box is "ftyp", naming brands.
std::string_view isoBrand(const Bytes& b) {
    if (!b.has(4, "ftyp")) return {};
    const std::uint32_t boxSize = b.be32(0);
    if (boxSize < 16 || boxSize == 0xFFFFFFFF) return {};
    const std::size_t end = std::min<std::size_t>(boxSize, b.size());
    bool heic = false;
    for (std::size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) {
        for (std::string_view brand : {"avif"sv, "avis"sv})
            if (b.has(at, brand)) return "avif";
        for (std::string_view brand :
             {"heic"sv, "heix"sv, "heim"sv, "heis"sv, "hevc"sv, "hevx"sv, "mif1"sv, "msf1"sv})
            heic = heic || b.has(at, brand);
    }
    return heic ? "heic"sv : std::string_view();
}

bool isSpace(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// From `at`, the position after `text`, or npos.
std::size_t after(const Bytes& b, std::size_t at, std::string_view text) {
    for (; at + text.size() <= b.size(); ++at)
        if (b.has(at, text)) return at + text.size();
    return std::string_view::npos;
}

// Markup whose first element is <svg>, after a byte-order mark, an XML declaration,
// comments, processing instructions and a document type.
bool isSvg(const Bytes& b) {
    std::size_t at = b.has(0, "\xEF\xBB\xBF") ? 3 : 0;
    for (;;) {
        while (isSpace(b.byte(at)))
            ++at;
        if (b.has(at, "<?")) {
            at = after(b, at, "?>");
        } else if (b.has(at, "<!--")) {
            at = after(b, at + 4, "-->");
        } else if (b.has(at, "<!DOCTYPE")) {
            // An internal subset may hold ">" of its own.
            const std::size_t close = after(b, at, ">");
            const std::size_t subset = after(b, at, "[");
            at = subset < close ? after(b, subset, "]") : close;
            if (at != std::string_view::npos) at = after(b, at, ">");
        } else {
            break;
        }
        if (at == std::string_view::npos) return false;
    }
    if (!b.has(at, "<svg")) return false;
    const int next = b.byte(at + 4);
    return isSpace(next) || next == '>' || next == '/';
}

} // namespace

std::string_view SniffPictureFormat(const unsigned char* data, std::size_t size) {
    const Bytes b(data, data ? size : 0);
    if (b.has(0, "\xFF\xD8\xFF")) return "jpg";
    if (b.has(0, "\x89PNG\r\n\x1A\n")) return "png";
    if (b.has(0, "GIF87a") || b.has(0, "GIF89a")) return "gif";
    if (b.has(0, "RIFF") && b.has(8, "WEBP")) return "webp";
    if (b.has(0, "II*\0"sv) || b.has(0, "MM\0*"sv) || b.has(0, "II+\0"sv) || b.has(0, "MM\0+"sv))
        return "tiff";
    if (b.has(0, "\xFF\x0A") || b.has(0, "\0\0\0\x0CJXL \r\n\x87\n"sv)) return "jxl";
    if (const std::string_view brand = isoBrand(b); !brand.empty()) return brand;
    if (isBmp(b)) return "bmp";
    if (isEmf(b)) return "emf";
    if (isWmf(b)) return "wmf";
    if (isIco(b)) return "ico";
    if (isPcx(b)) return "pcx";
    if (isSvg(b)) return "svg";
    return {};
}

std::string_view FormatOfExtension(std::string_view extension) {
    if (extension == "jpeg") return "jpg";
    if (extension == "tif") return "tiff";
    if (extension == "heif") return "heic";
    if (extension == "svgz") return "svg";
    return extension;
}

} // namespace orbelin
