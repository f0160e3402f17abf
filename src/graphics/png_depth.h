#pragma once
// What a PNG file stores, for the status bar: Qt decodes a 24-bit picture to 32 bits, and
// its reader reports the decoded format, not the file's.

#include "graphics/library_graphics.h"

#include <QByteArray>

#include <optional>

namespace orbelin {

// Bits a pixel as the header chunk gives them (bit depth times channels); nothing when the
// data do not start as a PNG does.
std::optional<int> PngStoredBitsPerPixel(const QByteArray& data);

// A PNG through Qt's reader, reporting the depth the file stores.
class PngGraphic : public QtImageGraphic {
public:
    explicit PngGraphic(FrameTimerFactory timers = {});

protected:
    PictureHeader ReadHeader(const QByteArray& data) override;
};

} // namespace orbelin
