#pragma once
// Small GIF files built from readable recipes: a few calls name the blocks, the bytes follow.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orbelin::testing {

using Bytes = std::vector<std::uint8_t>;

// Packs codes least significant bit first, each with its own width.
class BitPacker {
public:
    void Put(int code, int width) {
        acc_ |= std::uint64_t(code) << bits_;
        bits_ += width;
        while (bits_ >= 8) {
            out_.push_back(static_cast<std::uint8_t>(acc_));
            acc_ >>= 8;
            bits_ -= 8;
        }
    }
    Bytes Finish() {
        if (bits_ > 0) out_.push_back(static_cast<std::uint8_t>(acc_));
        acc_ = 0;
        bits_ = 0;
        return out_;
    }

private:
    Bytes out_;
    std::uint64_t acc_ = 0;
    int bits_ = 0;
};

// Cuts data into sub-blocks of at most `size` bytes, then the zero-length terminator.
inline Bytes SubBlocks(const Bytes& data, int size = 255, bool terminator = true) {
    Bytes out;
    for (std::size_t i = 0; i < data.size(); i += static_cast<std::size_t>(size)) {
        const std::size_t n = std::min(data.size() - i, static_cast<std::size_t>(size));
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), data.begin() + static_cast<long>(i),
                   data.begin() + static_cast<long>(i + n));
    }
    if (terminator) out.push_back(0);
    return out;
}

// Image data from explicit codes: minimum code size, then the codes packed with the widths a
// decoder uses (the width grows as the decoder's table fills; clear codes reset it).
inline Bytes CodesToData(int minCodeSize, std::initializer_list<int> codes, int subBlock = 255) {
    BitPacker bits;
    const int clear = 1 << minCodeSize;
    int width = minCodeSize + 1, nextFree = clear + 2, limit = 2 * clear;
    bool afterClear = true; // the first code after a clear adds nothing
    for (int code : codes) {
        bits.Put(code, width);
        if (code == clear) {
            width = minCodeSize + 1;
            nextFree = clear + 2;
            limit = 2 * clear;
            afterClear = true;
            continue;
        }
        if (code == clear + 1) continue;
        if (afterClear) {
            afterClear = false;
            continue;
        }
        if (nextFree < 4096) {
            ++nextFree;
            if (nextFree >= limit && limit < 4096) {
                limit *= 2;
                ++width;
            }
        }
    }
    Bytes out{static_cast<std::uint8_t>(minCodeSize)};
    const Bytes blocks = SubBlocks(bits.Finish(), subBlock);
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}

struct EncodeOptions {
    int subBlock = 255;
    bool clearWhenFull = true; // else the table stays full (a deferred clear that never comes)
    bool endCode = true;
};

// A plain LZW encoder: minimum code size byte, sub-blocks and terminator.
inline Bytes LzwEncode(const Bytes& pixels, int minCodeSize, EncodeOptions o = {}) {
    BitPacker bits;
    const int clear = 1 << minCodeSize, end = clear + 1;
    int width = minCodeSize + 1, next = clear + 2;
    std::map<std::pair<int, int>, int> table;
    bits.Put(clear, width);
    int prefix = -1;
    for (std::uint8_t p : pixels) {
        if (prefix < 0) {
            prefix = p;
            continue;
        }
        auto it = table.find({prefix, p});
        if (it != table.end()) {
            prefix = it->second;
            continue;
        }
        bits.Put(prefix, width);
        if (next < 4096) {
            table[{prefix, p}] = next++;
            if (next > (1 << width) && width < 12) ++width;
        } else if (o.clearWhenFull) {
            bits.Put(clear, width);
            table.clear();
            width = minCodeSize + 1;
            next = clear + 2;
        }
        prefix = p;
    }
    if (prefix >= 0) bits.Put(prefix, width);
    if (o.endCode) bits.Put(end, width);
    Bytes out{static_cast<std::uint8_t>(minCodeSize)};
    const Bytes blocks = SubBlocks(bits.Finish(), o.subBlock);
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}

// A GIF file assembled block by block.
class GifBuilder {
public:
    GifBuilder& Raw(std::initializer_list<int> bytes) {
        for (int b : bytes)
            out.push_back(static_cast<std::uint8_t>(b));
        return *this;
    }
    GifBuilder& Raw(const Bytes& bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
        return *this;
    }
    GifBuilder& Text(const std::string& s) {
        out.insert(out.end(), s.begin(), s.end());
        return *this;
    }
    // Signature, screen descriptor and, when tableBits > 0, a global table of 2^tableBits
    // grey entries.
    GifBuilder& Header(int width, int height, int tableBits = 2, const char* signature = "GIF89a") {
        Text(signature);
        Word(width);
        Word(height);
        Raw({tableBits > 0 ? 0x80 | (tableBits - 1) : 0, 0, 0});
        if (tableBits > 0) Table(1 << tableBits);
        return *this;
    }
    GifBuilder& Table(int entries) {
        for (int i = 0; i < entries; ++i)
            Raw({i, i, i});
        return *this;
    }
    // Graphic control extension: 21 F9 04 packed delay(2) transparent 00.
    GifBuilder& Control(int disposal = 0, int delay = 0, int transparent = -1, int blockSize = 4) {
        Raw({0x21, 0xF9, blockSize, (disposal << 2) | (transparent >= 0 ? 1 : 0)});
        Word(delay);
        return Raw({transparent >= 0 ? transparent : 0, 0});
    }
    GifBuilder& Comment(const std::string& text) {
        Raw({0x21, 0xFE});
        Raw(SubBlocks(Bytes(text.begin(), text.end())));
        return *this;
    }
    // Application extension with an 11-byte identifier and the given data sub-blocks.
    GifBuilder& Application(const std::string& ident, const Bytes& blocks) {
        Raw({0x21, 0xFF, 11});
        Text(ident);
        return Raw(blocks);
    }
    GifBuilder& Loop(int count, const char* ident = "NETSCAPE2.0") {
        return Application(ident, {3, 1, static_cast<std::uint8_t>(count & 0xFF),
                                   static_cast<std::uint8_t>(count >> 8), 0});
    }
    // Image descriptor; flags is the packed byte (0x40 interlaced, 0x80 | n local table).
    GifBuilder& Descriptor(int left, int top, int width, int height, int flags = 0) {
        Raw({0x2C});
        Word(left);
        Word(top);
        Word(width);
        Word(height);
        return Raw({flags});
    }
    // Descriptor and image data for pixels given row by row.
    GifBuilder& Image(int width, int height, const Bytes& pixels, int minCodeSize = 2) {
        Descriptor(0, 0, width, height);
        return Raw(LzwEncode(pixels, minCodeSize));
    }
    GifBuilder& Trailer() { return Raw({0x3B}); }
    void Word(int v) { Raw({v & 0xFF, (v >> 8) & 0xFF}); }

    Bytes out;
};

} // namespace orbelin::testing
