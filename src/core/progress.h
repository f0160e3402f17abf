#pragma once
// Progress reports from a decoding picture to its view.

#include <cstdint>
#include <functional>
#include <string>

namespace orbelin {

enum class ProgressStage { Starting, Running, Ending };

// A rectangle by its edges, right and bottom exclusive: the decoders' frame arithmetic works on
// edges, where QRect's inclusive right() and bottom() would need a correction at every step.
struct ProgressRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int width() const { return Right - Left; }
    int height() const { return Bottom - Top; }
    bool operator==(const ProgressRect&) const = default;
};

// Sender, Stage, PercentDone, RedrawNow, R, Msg
using ProgressHandler =
    std::function<void(const void* Sender, ProgressStage Stage, std::uint8_t PercentDone,
                       bool RedrawNow, const ProgressRect& R, const std::string& Msg)>;

} // namespace orbelin
