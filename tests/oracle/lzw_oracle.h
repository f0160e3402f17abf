#pragma once
// The LZW decoder written as plainly as its design states it (ReadCode, ExpandCode, NextPixel
// over a 258-byte buffer, a pixel at a time from an output stack), with the two mends the
// reader makes; and a runner for the reader's own fast decoder with the same result shape.
// Tests, the fuzz target and the corpus check compare the two.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orbelin::oracle {

struct LzwResult {
    std::vector<std::uint8_t> pixels; // width x height, rows in order
    std::vector<std::string> warnings;
    std::string error;        // empty when no error was raised
    std::size_t position = 0; // where the stream stands afterwards
    bool operator==(const LzwResult&) const = default;
};

// Decodes the image data that starts at data[start] (the minimum code size byte).
LzwResult LiteralDecodePixels(const std::uint8_t* data, std::size_t size, std::size_t start,
                              int width, int height, bool interlaced);
LzwResult FastDecodePixels(const std::uint8_t* data, std::size_t size, std::size_t start, int width,
                           int height, bool interlaced);

// A readable description of the first difference, empty when equal.
std::string Difference(const LzwResult& want, const LzwResult& got);

} // namespace orbelin::oracle
