// Feeds arbitrary bytes to the PCX reader; its own error is the only acceptable failure.
#include "core/errors.h"
#include "pcx/pcx_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const orbelin::PcxPicture p =
            orbelin::ReadPCXBitmap(std::span<const std::uint8_t>(data, size), 96);
        // Touch every pixel so uninitialised or misplaced rows show up under the sanitizers.
        unsigned sum = 0;
        for (int y = 0; y < p.Bitmap.height(); ++y) {
            const std::uint8_t* row = p.Bitmap.constScanLine(y);
            for (int x = 0; x < p.Bitmap.width() * p.Bitmap.depth() / 8; ++x)
                sum += row[x];
        }
        if (sum == 1u && p.Bitmap.isNull()) __builtin_trap(); // never; keeps the loop
    } catch (const orbelin::PictureError&) {
    }
    return 0;
}
