// libFuzzer target for the GIF reader. Every input is loaded as a whole file; the same bytes
// also feed the LZW decoder alone (a 3-byte frame header, then image data), where the fast
// decoder must match the plain one exactly.
#include "gif/gif_image.h"
#include "oracle/lzw_oracle.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        orbelin::GifImage image;
        // Small limits keep every run fast; the limit errors are paths worth fuzzing too.
        image.FramePixelLimit = 1 << 16;
        image.ImageBytesLimit = 1 << 20;
        std::size_t warnings = 0;
        image.WarningHandler = [&](const void*, int, const std::string&) { ++warnings; };
        try {
            image.LoadFromData(data, size);
            for (int i = 0; i < image.FrameList.Count(); ++i) {
                const orbelin::GifFrame& frame = *image.FrameList[i];
                volatile std::uint8_t sink = 0;
                if (frame.PixelDataSize) sink = frame.PixelData[frame.PixelDataSize - 1];
                (void)sink;
            }
        } catch (const orbelin::GifError&) {
        }
    }
    if (size >= 3) {
        const int width = 1 + data[0] % 48;
        const int height = 1 + data[1] % 48;
        const bool interlaced = data[2] & 1;
        using namespace orbelin::oracle;
        const LzwResult want = LiteralDecodePixels(data, size, 3, width, height, interlaced);
        const LzwResult got = FastDecodePixels(data, size, 3, width, height, interlaced);
        if (!(want.error == got.error && want.position == got.position &&
              want.warnings == got.warnings &&
              (!want.error.empty() || want.pixels == got.pixels))) {
            std::fprintf(stderr, "fast decoder differs: %s\n", Difference(want, got).c_str());
            std::abort();
        }
    }
    return 0;
}
