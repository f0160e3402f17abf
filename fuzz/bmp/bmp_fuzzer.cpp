// Feeds arbitrary bytes to the BMP reader: the header, its colour space (an embedded profile
// read and checked), a full decode and a shrunk one at a size taken from the input; the
// reader's own error is the only acceptable failure.
#include "core/errors.h"
#include "graphics/bmp_reader.h"

#include <cstddef>
#include <cstdint>

namespace {

// Touch every pixel so uninitialised or misplaced rows show up under the sanitizers.
unsigned Sum(const QImage& image) {
    unsigned sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (qsizetype x = 0; x < image.bytesPerLine(); ++x)
            sum += row[x];
    }
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const orbelin::BmpHeader header = orbelin::ReadBmpHeader(
            bytes.first(std::min<qsizetype>(bytes.size(), orbelin::kBmpHeadBytes)), bytes.size());
        // Keep runs fast: the pixel cap allows pictures far larger than a fuzz input needs.
        if (std::int64_t(header.width) * header.height > (std::int64_t(1) << 18)) return 0;
        orbelin::BmpMemorySource source(bytes);
        (void)orbelin::ReadBmpColour(header, source);
        const QImage full = orbelin::DecodeBmp(header, source);
        // A shrunk size from the last bytes, so the fuzzer can steer it.
        const int w = size > 0 ? data[size - 1] % 64 + 1 : 1;
        const int h = size > 1 ? data[size - 2] % 64 + 1 : 1;
        const QImage shrunk = orbelin::DecodeBmpShrunk(header, source, QSize(w, h));
        if (Sum(full) + Sum(shrunk) == 1u && full.isNull()) __builtin_trap(); // never
    } catch (const orbelin::PictureError&) {
    }
    return 0;
}
