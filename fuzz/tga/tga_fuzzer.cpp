// Feeds arbitrary bytes to the TGA reader: the header, then a full decode; the reader's own
// error is the only acceptable failure.
#include "core/errors.h"
#include "graphics/tga_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const orbelin::TgaHeader header = orbelin::ReadTgaHeader(bytes);
        // Keep runs fast: the pixel cap allows pictures far larger than a fuzz input needs.
        if (std::int64_t(header.width) * header.height > (std::int64_t(1) << 18)) return 0;
        const QImage image = orbelin::DecodeTga(bytes);
        // Touch every pixel so a row left unwritten shows up under the sanitizers.
        unsigned sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += image.pixel(x, y);
        if (sum == 1u && image.isNull()) __builtin_trap(); // never
    } catch (const orbelin::PictureError&) {
    }
    return 0;
}
