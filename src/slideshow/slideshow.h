#pragma once
// The slideshow's stepping rule and its random generator, free of widgets and clocks.

#include <QTime>

#include <cstdint>
#include <optional>

namespace orbelin::slideshow {

enum Direction : int { Forward = 0, Backward = 1, Random = 2 };

// Milliseconds since midnight of the given UTC time of day: the random generator's seed.
std::uint32_t SeedOf(const QTime& utcTimeOfDay);

// One draw of the platform generator: s becomes s x 134775813 + 1 (mod 2^32), and the
// result is floor(s x count / 2^32).
int RandomIndex(std::uint32_t seed, int count);

// The index to select at a tick, or nothing when the tick does nothing (an empty list, or a
// direction outside 0 to 2). Backward from no selection goes to the last entry, as forward
// from no selection goes to the first.
std::optional<int> NextIndex(int direction, int index, int count, std::uint32_t seed);

} // namespace orbelin::slideshow
