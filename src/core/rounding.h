#pragma once
// The two roundings the viewer's arithmetic is built on.

#include <cmath>
#include <cstdint>

namespace orbelin {

// Nearest whole number, halves to the even neighbour: placements, zoom and print layout.
// Relies on the default floating-point rounding mode, which nothing in the program changes.
inline int roundHalfToEven(double x) {
    return static_cast<int>(std::nearbyint(x));
}

// a x b / c with a 64-bit product, to the nearest whole number with halves away from zero
// (the scaling rule of dialog layouts and GIF frame rectangles); -1 when c is 0.
inline int multiplyDivide(int a, int b, int c) {
    if (c == 0) return -1;
    const std::int64_t p = std::int64_t(a) * b;
    const std::int64_t ac = c < 0 ? -std::int64_t(c) : c;
    const bool negative = (p < 0) != (c < 0);
    const std::int64_t q = ((p < 0 ? -p : p) + ac / 2) / ac;
    return static_cast<int>(negative ? -q : q);
}

} // namespace orbelin
