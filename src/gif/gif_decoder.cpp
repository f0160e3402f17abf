// The LZW decoder and interlacing of a frame's image data.
//
// Observable results (pixels, warnings, errors, where the stream stands) are those of a
// three-routine design kept in the tests as the oracle: ReadCode pulls codes out of the data
// sub-blocks, ExpandCode turns codes into strings through the table, NextPixel hands out one
// pixel at a time from an output stack. This version gets the same results faster:
//  - codes come from a 64-bit bit buffer fed straight from the sub-block bytes in memory, and a
//    new sub-block is read exactly when the design's 258-byte buffer would read it (when no more
//    than a code's width of unread bits is left);
//  - a string whose chain is fixed (every entry's prefix is older than the entry itself) is
//    written backwards straight into the frame; only strings of corrupt tables take the
//    design's stack walk with its checks.
// Deliberate choices where the design reads stale or foreign bytes:
//  - a sub-block shorter than the code being read (1-byte sub-blocks are valid GIF) makes the
//    reader fetch further sub-blocks until the code's bits are there; when the data has ended
//    first, the code is not read from leftover bytes: -1 with "Decoder bit buffer under-run";
//  - after an end code that came before the frame was full, no final pull is made, so the
//    decoder never takes the next block's first byte for a sub-block length.
#include "gif/gif_image.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace orbelin {
namespace {

constexpr int TableSize = 4096;
constexpr int StackSize = 8192;

// Where decoded pixels go: the frame's rows in file order (interlaced or not), or nowhere.
class PixelSink {
public:
    PixelSink(std::uint8_t* pixels, int width, int height, bool interlaced)
        : base_(reinterpret_cast<char8_t*>(pixels)), width_(width), height_(height),
          interlaced_(interlaced) {
        if (pixels == nullptr || width <= 0 || height <= 0) return; // no room at all
        if (interlaced) {
            dst_ = base_;
            left_ = static_cast<std::size_t>(width);
        } else {
            dst_ = base_;
            left_ = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        }
    }

    bool Full() const { return left_ == 0; }
    // The current run, for the decoder's fast loop, which never fills it to the end.
    char8_t*& Dst() { return dst_; }
    std::size_t& RunLeft() { return left_; }
    std::size_t Left() const { return left_; }
    // Pixels are written as char8_t, which unlike unsigned char aliases nothing else: the
    // compiler may keep the decoder's state in registers across pixel stores.
    char8_t* Reserve(std::size_t n) {
        char8_t* p = dst_;
        dst_ += n;
        left_ -= n;
        if (left_ == 0) NextRun();
        return p;
    }
    // Copies what fits; returns the count copied.
    std::size_t Put(const std::uint8_t* src, std::size_t n) {
        std::size_t done = 0;
        while (done < n && left_ > 0) {
            const std::size_t k = std::min(n - done, left_);
            std::memcpy(Reserve(k), src + done, k);
            done += k;
        }
        return done;
    }

private:
    // Interlaced rows: passes start at rows 0, 4, 2, 1 with steps 8, 8, 4, 2.
    void NextRun() {
        if (!interlaced_ || ++rowsDone_ >= height_) return; // left_ stays 0: full
        row_ += step_;
        while (row_ >= height_) {
            ++pass_;
            if (pass_ >= 3) step_ /= 2;
            row_ = step_ / 2;
        }
        dst_ = base_ + static_cast<std::size_t>(row_) * static_cast<std::size_t>(width_);
        left_ = static_cast<std::size_t>(width_);
    }

    char8_t* base_;
    int width_, height_;
    bool interlaced_;
    char8_t* dst_ = nullptr;
    std::size_t left_ = 0;
    int rowsDone_ = 0, row_ = 0, pass_ = 1, step_ = 8;
};

class LzwDecoder {
public:
    LzwDecoder(GifStream& stream, const GifItem& reporter, int minCodeSize)
        : stream_(stream), reporter_(reporter), clear_(1 << minCodeSize), end_(clear_ + 1),
          minCodeSize_(minCodeSize) {
        InitTable();
    }

    void Decode(PixelSink& sink) {
        // Fill the frame; a negative result stops filling, the rest stays 0.
        int result = 0;
        while (!sink.Full()) {
            FastRun(sink);
            if (sink.Full()) break;
            result = Expand(sink);
            if (result < 0) break;
        }
        if (result == -2) return; // end code before the frame was full: no final pull
        if (pending_ > 0) return; // the final pull takes a pixel left over from the last string
        // The final pull: normally reads the end code, whose handling skips the rest.
        std::uint8_t scratch[StackSize];
        PixelSink discard(scratch, StackSize, 1, false);
        Expand(discard);
    }

private:
    // One ExpandCode: reads a code and emits its string; returns 0, -1 (data ran out) or -2
    // (end code). Pixels beyond the frame's end are counted in pending_.
    int Expand(PixelSink& sink) {
        int code = ReadCode();
        if (code < 0) return code;
        if (code == clear_) {
            ResetTable();
            do {
                code = ReadCode();
            } while (code == clear_);
            if (code < 0) return code;
            // Taken as a pixel without looking it up.
            firstChar_ = code;
            prev_ = code;
            Emit1(sink, static_cast<std::uint8_t>(code));
            return 0;
        }
        if (code == end_) {
            SkipRest();
            return -2;
        }
        const int incoming = code;
        if (code < clear_ && !sink.Full()) { // a root code: one pixel
            *sink.Reserve(1) = static_cast<char8_t>(code);
            firstChar_ = code;
        } else if (code < nextFree_ && length_[code] != 0) {
            EmitChain(sink, code, length_[code], -1);
            firstChar_ = first_[code];
        } else if (code >= nextFree_ && prev_ < nextFree_ && length_[prev_] != 0) {
            // The string that starts and ends with the same pixel: previous string + its first.
            EmitChain(sink, prev_, length_[prev_] + 1, firstChar_);
            firstChar_ = first_[prev_];
        } else {
            ExpandCorrupt(sink, code);
        }
        AddEntry(nextFree_, codeLimit_, codeWidth_, prev_, firstChar_);
        prev_ = incoming;
        return 0;
    }

    // The common case with the state in registers: codes that are neither clear nor end codes,
    // read without a new sub-block, whose strings are fixed and end before the current run
    // does. Anything else returns to Expand, which does the same steps one code at a time.
    void FastRun(PixelSink& sink) {
        if (firstCall_) return;
        std::uint64_t acc = acc_;
        int bits = bits_;
        const std::uint8_t* block = block_;
        std::size_t blockLeft = blockLeft_;
        int width = codeWidth_, limit = codeLimit_, nextFree = nextFree_;
        int prev = prev_, firstChar = firstChar_;
        char8_t* dst = sink.Dst();
        std::size_t left = sink.RunLeft();
        const int clear = clear_;
        for (;;) {
            if (bits <= width) {
                Load(acc, bits, block, blockLeft);
                if (bits <= width) break; // the next sub-block is due
            }
            const int code = static_cast<int>(acc & ((std::uint64_t(1) << width) - 1));
            int len;
            if (code < clear) {
                if (left <= 1) break;
                *dst = static_cast<char8_t>(code);
                len = 1;
                firstChar = code;
            } else if (code > clear + 1 && code < nextFree && length_[code] != 0) {
                len = length_[code];
                if (static_cast<std::size_t>(len) >= left) break;
                WriteBackwards(dst, code, len, -1);
                firstChar = first_[code];
            } else if (code >= nextFree && prev < nextFree && length_[prev] != 0) {
                len = length_[prev] + 1;
                if (static_cast<std::size_t>(len) >= left) break;
                WriteBackwards(dst, prev, len, firstChar);
                firstChar = first_[prev];
            } else {
                break; // clear, end, or a string of a corrupt table
            }
            dst += len;
            left -= static_cast<std::size_t>(len);
            acc >>= width;
            bits -= width;
            AddEntry(nextFree, limit, width, prev, firstChar);
            prev = code;
        }
        acc_ = acc;
        bits_ = bits;
        block_ = block;
        blockLeft_ = blockLeft;
        codeWidth_ = width;
        codeLimit_ = limit;
        nextFree_ = nextFree;
        prev_ = prev;
        firstChar_ = firstChar;
        sink.Dst() = dst;
        sink.RunLeft() = left;
    }

    // Step 5 of a code: the previous string plus the new first pixel becomes the next entry;
    // the width grows when the next free code reaches the limit.
    void AddEntry(int& nextFree, int& limit, int& width, int prev, int firstChar) {
        if (nextFree >= TableSize) return;
        const int slot = nextFree;
        prefix_[slot] = static_cast<std::uint16_t>(prev);
        suffix_[slot] = static_cast<std::uint16_t>(firstChar);
        // The new string is fixed only when its prefix's is and the prefix is older.
        if (prev < slot && length_[prev] != 0) {
            length_[slot] = static_cast<std::uint16_t>(length_[prev] + 1);
            first_[slot] = first_[prev];
        } else {
            length_[slot] = 0;
        }
        ++nextFree;
        if (nextFree >= limit && limit < TableSize) {
            limit *= 2;
            ++width;
        }
    }

    // The whole table as a clear code leaves it.
    void InitTable() {
        for (int i = 0; i < TableSize; ++i) {
            const bool root = i < clear_;
            prefix_[i] = 0;
            suffix_[i] = static_cast<std::uint16_t>(root ? i : 0);
            length_[i] = root ? 1 : 0;
            first_[i] = static_cast<std::uint16_t>(root ? i : 0);
        }
        // The clear and end codes walk as "0, 0" when they are in the table.
        for (int i = clear_; i <= end_ && i < TableSize; ++i)
            length_[i] = 2;
        length_[TableSize] = length_[TableSize + 1] = 0;
        nextFree_ = clear_ + 2;
        ResetTable();
    }

    // A clear code: only the entries added since the last one differ from the cleared table,
    // so a stream of clear codes costs no more than the codes themselves.
    [[gnu::noinline]] void ResetTable() {
        for (int i = clear_ + 2; i < nextFree_ && i < TableSize; ++i) {
            prefix_[i] = 0;
            suffix_[i] = 0;
            length_[i] = 0;
        }
        codeWidth_ = minCodeSize_ + 1;
        codeLimit_ = 2 * clear_;
        nextFree_ = clear_ + 2;
    }

    void Emit1(PixelSink& sink, std::uint8_t pixel) {
        if (sink.Full()) {
            ++pending_;
            return;
        }
        *sink.Reserve(1) = static_cast<char8_t>(pixel);
    }

    // Writes the string of a fixed chain (length len, counting the extra last pixel when
    // last >= 0) in order.
    void EmitChain(PixelSink& sink, int code, int len, int last) {
        if (static_cast<std::size_t>(len) <= sink.Left()) {
            WriteBackwards(sink.Reserve(static_cast<std::size_t>(len)), code, len, last);
            return;
        }
        EmitSplit(sink, code, len, last);
    }

    // A string that runs past the row or the frame: written whole, then handed out.
    [[gnu::noinline]] void EmitSplit(PixelSink& sink, int code, int len, int last) {
        WriteBackwards(split_, code, len, last);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(split_);
        pending_ += static_cast<std::size_t>(len) - sink.Put(bytes, static_cast<std::size_t>(len));
    }

    void WriteBackwards(char8_t* out, int code, int len, int last) {
        char8_t* p = out + len - 1;
        if (last >= 0) *p-- = static_cast<char8_t>(last);
        int c = code;
        while (c >= clear_) {
            *p-- = static_cast<char8_t>(suffix_[c]);
            c = prefix_[c];
        }
        *p = static_cast<char8_t>(suffix_[c]);
    }

    // The design's own walk, for tables whose chains may change or loop: every index and the
    // stack depth are checked.
    [[gnu::noinline]] void ExpandCorrupt(PixelSink& sink, int code) {
        int sp = 0;
        auto push = [&](int v) {
            if (sp >= StackSize) RaiseGIFError(gifmsg::StackOverflow);
            stack_[sp++] = static_cast<std::uint8_t>(v);
        };
        int c = code;
        if (c >= nextFree_) {
            push(firstChar_);
            c = prev_;
        }
        while (c >= clear_) {
            if (c >= TableSize) RaiseGIFError(gifmsg::TableIndexOutOfRange);
            push(suffix_[c]);
            if (prefix_[c] == c) RaiseGIFError(gifmsg::CircularEntry);
            c = prefix_[c];
        }
        firstChar_ = suffix_[c];
        push(firstChar_);
        std::reverse(stack_, stack_ + sp);
        pending_ += static_cast<std::size_t>(sp) - sink.Put(stack_, static_cast<std::size_t>(sp));
    }

    // ---- bits ----

    int ReadCode() {
        if (firstCall_) {
            firstCall_ = false;
            return clear_;
        }
        const int w = codeWidth_;
        if (bits_ <= w) {
            TopUp();
            // No more than a code's width unread: the next sub-block is due.
            if (bits_ <= w && !Refill(w)) return -1;
        }
        const int code = static_cast<int>(acc_ & ((std::uint64_t(1) << w) - 1));
        acc_ >>= w;
        bits_ -= w;
        return code;
    }

    // Moves as many whole bytes of the sub-block into the bit buffer as fit: 8 at a time when
    // the sub-block has them (bytes beyond `bits` are loaded again later, identical), else one
    // by one.
    static void Load(std::uint64_t& acc, int& bits, const std::uint8_t*& block, std::size_t& left) {
        if (left >= 8) {
            std::uint64_t v;
            std::memcpy(&v, block, 8);
            if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
            acc |= v << bits;
            const int take = (63 - bits) >> 3;
            block += take;
            left -= static_cast<std::size_t>(take);
            bits += take * 8;
            return;
        }
        while (bits <= 56 && left > 0) {
            acc |= std::uint64_t(*block++) << bits;
            bits += 8;
            --left;
        }
    }
    void TopUp() { Load(acc_, bits_, block_, blockLeft_); }

    // Reads sub-blocks until the code's bits are there; false when none can be read.
    [[gnu::noinline]] bool Refill(int w) {
        for (;;) {
            if (dataEnded_) {
                reporter_.ReportWarning(1, gifmsg::BitBufferUnderrun);
                return false;
            }
            std::uint8_t len;
            if (!stream_.ReadByte(len)) return false;
            if (len == 0) {
                dataEnded_ = terminatorSeen_ = true;
            } else {
                std::size_t n = len;
                if (stream_.Remaining() < n) {
                    reporter_.ReportWarning(1, gifmsg::PrematureEnd);
                    n = stream_.Remaining();
                }
                block_ = stream_.Current();
                blockLeft_ = n;
                stream_.Skip(n);
                TopUp();
            }
            if (bits_ >= w) return true;
        }
    }

    [[gnu::noinline]] void SkipRest() {
        if (terminatorSeen_) return;
        std::uint8_t len;
        while (stream_.ReadByte(len) && len != 0)
            stream_.Skip(len);
    }

    GifStream& stream_;
    const GifItem& reporter_;
    const int clear_, end_, minCodeSize_;
    int codeWidth_ = 0, codeLimit_ = 0, nextFree_ = 0;
    int firstChar_ = 0, prev_ = 0;
    std::size_t pending_ = 0;

    std::uint64_t acc_ = 0;
    int bits_ = 0;
    const std::uint8_t* block_ = nullptr;
    std::size_t blockLeft_ = 0;
    bool firstCall_ = true, dataEnded_ = false, terminatorSeen_ = false;

    std::uint16_t prefix_[TableSize];
    std::uint16_t suffix_[TableSize];
    // String length (0: not fixed, take the checked walk) and first pixel; two spare slots
    // for the clear and end codes of a 12-bit minimum code size.
    std::uint16_t length_[TableSize + 2];
    std::uint16_t first_[TableSize + 2];
    std::uint8_t stack_[StackSize];
    char8_t split_[TableSize + 2];
};

} // namespace

void GifFrame::DecodePixels(GifStream& Stream) {
    AllocatePixels();
    std::uint8_t minCodeSize;
    if (!Stream.ReadByte(minCodeSize)) return;
    // Its clear code alone would not fit the 4096-entry table: fails at the first pixel.
    if (minCodeSize > 12) RaiseGIFError(gifmsg::TableIndexOutOfRange);
    auto decoder = std::make_unique<LzwDecoder>(Stream, *this, minCodeSize);
    PixelSink sink(PixelData.get(), FrameWidth(), FrameHeight(), IsInterlaced());
    decoder->Decode(sink);
}

} // namespace orbelin
