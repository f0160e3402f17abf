/*
 * Decodes the same GIF image data in two independent ways and gives both outcomes one shape, so
 * that they can be compared as text. One path sets up a Literal from the size byte, which must
 * come before the first pull, and then takes pixels singly: a pull pops the output stack or, when
 * that is empty, expands the next code from the bit buffer. The other path hands the bytes to a
 * GifFrame. A GifError is turned into text, and the stream position is recorded after it too.
 */
#include "oracle/lzw_oracle.h"

#include "gif/gif_image.h"

#include <sstream>
#include <stdexcept>

namespace orbelin::oracle {
namespace {

// A table whose every index is checked: the design fails the load rather than leave 0..4095.
template <int N> struct CheckedTable {
    std::int32_t v[N] = {};
    // The index is 64 bits wide so that a large code is tested as it stands, not after narrowing
    // to a value that happens to fit.
    std::int32_t& operator[](std::int64_t i) {
        if (i < 0 || i >= N) throw GifError(gifmsg::TableIndexOutOfRange);
        return v[i];
    }
};

class Literal {
public:
    Literal(GifStream& s, std::vector<std::string>& w) : stream(s), warnings(w) {}

    void Setup(int mcs) {
        minCodeSize = mcs;
        // The cap keeps the shift defined, as the size byte can be as high as 255. Size 2 gives
        // clear code 4, end code 5, first free entry 6, width 3 and limit 8. A size above 12
        // passes here, but the first clear then indexes entry 4096 and throws.
        clearCode = mcs > 30 ? (std::int64_t(1) << 31) : (std::int64_t(1) << mcs);
        endCode = clearCode + 1;
        codeWidth = mcs + 1;
        codeLimit = 2 * clearCode;
        nextFree = static_cast<std::int16_t>(clearCode + 2);
    }

    // A negative result is no pixel: -1 means the data stopped, -2 that the end code was read.
    int NextPixel() {
        if (sp > 0) return stack[--sp];
        return ExpandCode();
    }

private:
    void Push(std::int32_t v) {
        if (sp >= 8192) throw GifError(gifmsg::StackOverflow);
        stack[sp++] = v;
    }

    int ExpandCode() {
        std::int64_t code = ReadCode(codeWidth);
        if (code < 0) return static_cast<int>(code);
        if (code == clearCode) {
            for (std::int64_t i = 0; i < clearCode; ++i) {
                prefix[i] = 0;
                suffix[i] = static_cast<std::int32_t>(i);
            }
            for (std::int64_t i = clearCode; i <= 4095; ++i) {
                prefix[i] = 0;
                suffix[i] = 0;
            }
            codeWidth = minCodeSize + 1;
            codeLimit = 2 * clearCode;
            nextFree = static_cast<std::int16_t>(clearCode + 2);
            sp = 0;
            // The first code after a clear is returned as it stands and adds no entry, because
            // there is no previous code to extend.
            do {
                code = ReadCode(codeWidth);
            } while (code == clearCode);
            if (code < 0) return static_cast<int>(code);
            firstChar = static_cast<std::int32_t>(code);
            prevCode = static_cast<std::int32_t>(code);
            return static_cast<int>(code);
        }
        if (code == endCode) {
            // The rest of the sub-blocks is skipped so that the stream ends up behind the
            // terminator. If ReadCode has already taken the terminator, another read here would
            // eat bytes that follow the image.
            if (!terminatorSeen) {
                std::uint8_t len;
                while (stream.ReadByte(len) && len != 0)
                    stream.Skip(len);
            }
            return -2;
        }
        const std::int64_t incoming = code;
        // The code may name the entry that is only about to be made: the previous string plus its
        // own first pixel. With size 2, code 1 and then 6 pushes 1, walks code 1, and yields 1, 1
        // after the earlier 1.
        if (code >= nextFree) {
            Push(firstChar);
            code = prevCode;
        }
        // The walk goes from a string's last pixel to its first, and the stack turns that round.
        // The check inside finds only an entry that is its own prefix; a longer loop runs until
        // Push throws.
        while (code >= clearCode) {
            Push(suffix[code]);
            if (prefix[code] == code) throw GifError(gifmsg::CircularEntry);
            code = prefix[code];
        }
        firstChar = suffix[code];
        Push(firstChar);
        if (nextFree < 4096) {
            prefix[nextFree] = prevCode;
            suffix[nextFree] = firstChar;
            ++nextFree;
            // With size 2, filling entry 7 makes nextFree 8, so the limit becomes 16 and the width
            // 4. At limit 4096 the width stays at 12, and a full table is used unchanged until the
            // next clear.
            if (nextFree >= codeLimit && codeLimit < 4096) {
                codeLimit *= 2;
                ++codeWidth;
            }
        }
        prevCode = static_cast<std::int32_t>(incoming);
        return stack[--sp];
    }

    std::int64_t ReadCode(int width) {
        // A clear code is made up before any data is read, so the tables are filled even when the
        // data does not begin with one.
        if (firstCall) {
            firstCall = false;
            return clearCode;
        }
        if (curBit + width >= bitLimit) {
            for (;;) { // mend: refill until the code's bits are there or the data has ended
                if (dataEnded) {
                    // mend: a code that the ended data cannot complete is not read from old bytes
                    warnings.push_back(gifmsg::BitBufferUnderrun);
                    return -1;
                }
                // The last two bytes move to the front because a code can straddle two sub-blocks.
                // This order matters after a one-byte block, where buf[1] is both a source and a
                // target.
                buf[0] = buf[validBytes - 2];
                buf[1] = buf[validBytes - 1];
                std::uint8_t len8;
                if (!stream.ReadByte(len8)) return -1;
                int len = len8;
                if (len == 0) {
                    dataEnded = terminatorSeen = true;
                } else {
                    if (stream.Remaining() < static_cast<std::size_t>(len)) {
                        warnings.push_back(gifmsg::PrematureEnd);
                        len = static_cast<int>(stream.Remaining());
                    }
                    ReadExact(stream, buf + 2, static_cast<std::size_t>(len));
                }
                validBytes = len + 2;
                // Unread bits keep their place before bit 16, where the new data begins. With
                // curBit 34 and bitLimit 40, six bits are left and curBit becomes 10.
                curBit = curBit - bitLimit + 16;
                bitLimit = 8 * validBytes;
                if (curBit + width <= bitLimit) break;
            }
        }
        std::uint32_t value = 0;
        // Codes are packed from the low bit up. For curBit 10 and width 9, bytes 1 and 2 are
        // joined, shifted right by 2 and masked to 9 bits.
        for (int k = curBit / 8, shift = 0; 8 * k < curBit + width; ++k, shift += 8)
            value |= std::uint32_t(buf[k]) << shift;
        value >>= curBit % 8;
        curBit += width;
        return value & ((std::uint32_t(1) << width) - 1);
    }

    GifStream& stream;
    std::vector<std::string>& warnings;
    int minCodeSize = 0;
    std::int64_t clearCode = 0, endCode = 0, codeLimit = 0;
    int codeWidth = 0;
    std::int16_t nextFree = 0;
    std::int32_t firstChar = 0, prevCode = 0;
    CheckedTable<4096> prefix, suffix;
    std::int32_t stack[8192] = {};
    int sp = 0;
    std::uint8_t buf[258] = {};
    int curBit = 0, bitLimit = 0, validBytes = 2;
    bool firstCall = true, dataEnded = false, terminatorSeen = false;
};

} // namespace

LzwResult LiteralDecodePixels(const std::uint8_t* data, std::size_t size, std::size_t start,
                              int width, int height, bool interlaced) {
    LzwResult r;
    GifStream stream(data, size);
    stream.Seek(start);
    r.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    auto decoder = std::make_unique<Literal>(stream, r.warnings);
    try {
        std::uint8_t mcs;
        if (stream.ReadByte(mcs)) {
            decoder->Setup(mcs);
            // Holds the latest pixel or the negative reason for stopping. After a full picture,
            // one more pull normally meets the end code, which moves the stream past the remaining
            // sub-blocks.
            int last = 0;
            auto fillRow = [&](int row) {
                for (int x = 0; x < width; ++x) {
                    last = decoder->NextPixel();
                    if (last < 0) return false;
                    r.pixels[static_cast<std::size_t>(row) * width + x] =
                        static_cast<std::uint8_t>(last);
                }
                return true;
            };
            if (!interlaced) {
                for (int y = 0; y < height && fillRow(y); ++y) {
                }
            } else {
                int row = 0, step = 8, pass = 1;
                for (int done = 0; done < height; ++done) {
                    if (!fillRow(row)) break;
                    row += step;
                    // The passes start at rows 0, 4, 2 and 1 with steps 8, 8, 4 and 2. A loop is
                    // needed because a low picture can skip a pass: height 3 gives the order 0, 2,
                    // 1.
                    while (row >= height && pass < 4) {
                        ++pass;
                        if (pass >= 3) step /= 2;
                        row = step / 2;
                    }
                }
            }
            // mend: after an end code that came early there is no final pull
            if (last != -2) decoder->NextPixel();
        }
    } catch (const GifError& e) {
        r.error = e.what();
    }
    r.position = stream.Position();
    return r;
}

LzwResult FastDecodePixels(const std::uint8_t* data, std::size_t size, std::size_t start, int width,
                           int height, bool interlaced) {
    LzwResult r;
    GifImage image;
    image.WarningHandler = [&](const void*, int, const std::string& m) { r.warnings.push_back(m); };
    GifFrame frame(&image);
    frame.SetFrameWidth(width);
    frame.SetFrameHeight(height);
    if (interlaced) frame.ImageDescriptor[9] |= 0x40;
    GifStream stream(data, size);
    stream.Seek(start);
    try {
        frame.DecodePixels(stream);
    } catch (const GifError& e) {
        r.error = e.what();
    }
    // Without a pixel buffer the result is all zeros, as in the literal decoder when it stops
    // before the first pixel.
    if (frame.PixelData)
        r.pixels.assign(frame.PixelData.get(), frame.PixelData.get() + frame.PixelDataSize);
    else
        r.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    r.position = stream.Position();
    return r;
}

std::string Difference(const LzwResult& want, const LzwResult& got) {
    std::ostringstream out;
    if (want.error != got.error)
        out << "error: want '" << want.error << "', got '" << got.error << "'; ";
    if (want.position != got.position)
        out << "position: want " << want.position << ", got " << got.position << "; ";
    // The texts are compared but only the counts are printed, so equal counts here mean that the
    // wording or order differs.
    if (want.warnings != got.warnings)
        out << "warnings: want " << want.warnings.size() << ", got " << got.warnings.size() << "; ";
    // Pixels matter only when the load goes on.
    if (want.error.empty() && want.pixels != got.pixels) {
        std::size_t i = 0;
        while (i < want.pixels.size() && i < got.pixels.size() && want.pixels[i] == got.pixels[i])
            ++i;
        out << "pixels differ first at " << i;
        if (i < want.pixels.size() && i < got.pixels.size())
            out << ": want " << int(want.pixels[i]) << ", got " << int(got.pixels[i]);
    }
    return out.str();
}

} // namespace orbelin::oracle
