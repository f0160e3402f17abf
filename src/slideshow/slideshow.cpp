#include "slideshow/slideshow.h"

namespace orbelin::slideshow {

std::uint32_t SeedOf(const QTime& t) {
    return static_cast<std::uint32_t>(((t.hour() * 60 + t.minute()) * 60 + t.second()) * 1000 +
                                      t.msec());
}

int RandomIndex(std::uint32_t seed, int count) {
    const std::uint32_t s = seed * 134775813u + 1u; // wraps modulo 2^32
    return static_cast<int>((std::uint64_t(s) * std::uint64_t(count)) >> 32);
}

std::optional<int> NextIndex(int direction, int index, int count, std::uint32_t seed) {
    if (count <= 0) return std::nullopt;
    switch (direction) {
    case Forward: return index >= count - 1 || index < -1 ? 0 : index + 1;
    case Backward: return index <= 0 || index >= count ? count - 1 : index - 1;
    case Random: return RandomIndex(seed, count);
    default: return std::nullopt;
    }
}

} // namespace orbelin::slideshow
