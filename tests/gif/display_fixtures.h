#pragma once
// Small GIF files for the display tests, written from a readable recipe: a screen, a global
// table, and frames with their control extensions. Pixels are stored with an LZW stream of
// literal codes only (a clear code before the table could widen the codes), so any index
// sequence encodes without a real compressor.

#include "gif/gif_display.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace orbelin::testing {

// Time moves only when the painter waits, by exactly what it waits for.
class ScriptedClock final : public GifClock {
public:
    explicit ScriptedClock(std::uint64_t start = 0) : now(start) {}
    std::uint64_t TickCount() override { return now.load(); }
    bool WaitForWake(GifWakeEvent& Event, int ms) override {
        if (Event.TryTake()) return true;
        now += std::uint64_t(ms);
        return false;
    }
    void Sleep(int ms) override { now += std::uint64_t(ms); }
    std::atomic<std::uint64_t> now;
};

struct Rgb {
    std::uint8_t r, g, b;
};

struct FrameRecipe {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<std::uint8_t> pixels; // width x height indices, rows top down
    std::vector<Rgb> local;           // local colour table (none when empty)
    bool control = true;              // write a graphic control extension
    int disposal = 0, delay = 0, transparent = -1;
    int loopCount = -1; // >= 0: a NETSCAPE2.0 extension before this frame
};

struct GifRecipe {
    int width = 0, height = 0;
    std::vector<Rgb> global;
    int background = 0;
    std::vector<FrameRecipe> frames;
};

inline int TableBits(std::size_t n) {
    int bits = 1;
    while ((std::size_t(1) << bits) < n)
        ++bits;
    return bits;
}

inline void PutTable(std::vector<std::uint8_t>& out, const std::vector<Rgb>& table) {
    const std::size_t size = std::size_t(1) << TableBits(table.size());
    for (std::size_t i = 0; i < size; ++i) {
        const Rgb c = i < table.size() ? table[i] : Rgb{0, 0, 0};
        out.insert(out.end(), {c.r, c.g, c.b});
    }
}

inline void Put16(std::vector<std::uint8_t>& out, int v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

// Literal codes of (min + 1) bits, a clear code well before the table would widen them.
inline void PutPixels(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& pixels) {
    const int min = 8;
    const int width = min + 1, clear = 1 << min, end = clear + 1;
    std::vector<std::uint8_t> data;
    std::uint32_t acc = 0;
    int nbits = 0;
    auto code = [&](int c) {
        acc |= std::uint32_t(c) << nbits;
        nbits += width;
        while (nbits >= 8) {
            data.push_back(std::uint8_t(acc));
            acc >>= 8;
            nbits -= 8;
        }
    };
    code(clear);
    int run = 0;
    for (std::uint8_t p : pixels) {
        if (run == (1 << min) - 8) {
            code(clear);
            run = 0;
        }
        code(p);
        ++run;
    }
    code(end);
    if (nbits > 0) data.push_back(std::uint8_t(acc));
    out.push_back(std::uint8_t(min));
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - at);
        out.push_back(std::uint8_t(n));
        out.insert(out.end(), data.begin() + std::ptrdiff_t(at),
                   data.begin() + std::ptrdiff_t(at + n));
    }
    out.push_back(0);
}

inline std::vector<std::uint8_t> MakeGif(const GifRecipe& recipe) {
    std::vector<std::uint8_t> out{'G', 'I', 'F', '8', '9', 'a'};
    Put16(out, recipe.width);
    Put16(out, recipe.height);
    const bool global = !recipe.global.empty();
    const int gbits = global ? TableBits(recipe.global.size()) : 1;
    out.push_back(std::uint8_t((global ? 0x80 : 0) | ((gbits - 1) << 4) | (gbits - 1)));
    out.push_back(std::uint8_t(recipe.background));
    out.push_back(0);
    if (global) PutTable(out, recipe.global);
    for (const FrameRecipe& f : recipe.frames) {
        if (f.loopCount >= 0) {
            out.insert(out.end(), {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.',
                                   '0', 3, 1});
            Put16(out, f.loopCount);
            out.push_back(0);
        }
        if (f.control) {
            // introducer, label, size 4, packed (disposal << 2 | transparent flag), delay,
            // transparent index, terminator
            out.insert(out.end(), {0x21, 0xF9, 4});
            out.push_back(std::uint8_t((f.disposal << 2) | (f.transparent >= 0 ? 1 : 0)));
            Put16(out, f.delay);
            out.push_back(std::uint8_t(f.transparent >= 0 ? f.transparent : 0));
            out.push_back(0);
        }
        out.push_back(0x2C);
        Put16(out, f.left);
        Put16(out, f.top);
        Put16(out, f.width);
        Put16(out, f.height);
        const bool local = !f.local.empty();
        const int lbits = local ? TableBits(f.local.size()) : 0;
        out.push_back(std::uint8_t(local ? 0x80 | (lbits - 1) : 0));
        if (local) PutTable(out, f.local);
        PutPixels(out, f.pixels);
    }
    out.push_back(0x3B);
    return out;
}

inline std::unique_ptr<GifGraphic> LoadGif(const GifRecipe& recipe,
                                           GifDisplayContext context = {}) {
    auto image = std::make_unique<GifGraphic>(context);
    const std::vector<std::uint8_t> bytes = MakeGif(recipe);
    image->LoadFromData(bytes.data(), bytes.size());
    return image;
}

// A frame of one index everywhere.
inline FrameRecipe Solid(int left, int top, int width, int height, std::uint8_t index) {
    FrameRecipe f;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    f.pixels.assign(std::size_t(width) * height, index);
    return f;
}

// Serpentine Floyd-Steinberg into the 6x6x6 cube, written plainly over a 2-D error field, to
// check the builder's two-row arrays against. A transparent pixel takes its own colour's cube
// entry and spreads no error.
inline std::vector<std::uint8_t> ReferenceDither(const std::vector<Rgb>& colors,
                                                 const std::vector<std::uint8_t>& pixels, int w,
                                                 int h, int transparent = -1) {
    std::vector<std::uint8_t> out(pixels.size());
    auto step = [](int v) { return std::clamp(int(std::nearbyint(v / 51.0)), 0, 5); };
    // err[y][x + 1][channel], one spare row and column on each side
    std::vector<std::vector<std::array<int, 3>>> err(
        std::size_t(h) + 1, std::vector<std::array<int, 3>>(std::size_t(w) + 2));
    for (int y = 0; y < h; ++y) {
        const bool ltr = y % 2 == 0;
        for (int i = 0; i < w; ++i) {
            const int x = ltr ? i : w - 1 - i;
            const std::uint8_t index = pixels[std::size_t(y) * w + x];
            const Rgb c = index < colors.size() ? colors[index] : Rgb{0, 0, 0};
            std::uint8_t& o = out[std::size_t(y) * w + x];
            if (index == transparent) {
                o = std::uint8_t(step(c.b) + 6 * step(c.g) + 36 * step(c.r));
                continue;
            }
            const int value[3] = {c.r, c.g, c.b};
            int q[3];
            for (int ch = 0; ch < 3; ++ch) {
                const int v = value[ch] + err[y][x + 1][ch] / 1024;
                q[ch] = step(v);
                const int e = (v - 51 * q[ch]) * 1024;
                const int ahead = ltr ? x + 2 : x, behind = ltr ? x : x + 2;
                err[y][ahead][ch] += 7 * e / 16;
                err[y + 1][behind][ch] += 3 * e / 16;
                err[y + 1][x + 1][ch] += 5 * e / 16;
                err[y + 1][ahead][ch] += e / 16;
            }
            o = std::uint8_t(q[2] + 6 * q[1] + 36 * q[0]);
        }
    }
    return out;
}

} // namespace orbelin::testing
