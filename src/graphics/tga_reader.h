#pragma once
// Our TGA reader. TGA has no signature and most writers leave out the version 2 footer, so
// the header alone says what the file holds: colour-mapped, true-colour or grey, raw or
// run-length encoded, 8, 15, 16, 24 or 32 bits a pixel, rows stored from the bottom or the
// top. The header is checked, sizes against CheckPictureSize included, before anything is
// allocated; data that end early or name a colour the map lacks are refused.

#include "graphics/background_graphic.h"

#include <QByteArray>
#include <QImage>

namespace orbelin {

struct TgaHeader {
    int width = 0, height = 0;
    int imageType = 0;    // 1 to 3, 9 to 11
    int pixelDepth = 0;   // bits a pixel as stored: an index's for a colour-mapped picture
    int mapEntryBits = 0; // a colour map entry's, 0 without a map
    bool alpha = false;   // the pixels (or the map) carry alpha the viewer applies
    bool grey = false;
};

// Raises PictureError for a header that is no TGA we can read.
TgaHeader ReadTgaHeader(const QByteArray& data);
// The picture upright, as 32-bit (ARGB32 with alpha, RGB32 without); raises PictureError.
QImage DecodeTga(const QByteArray& data);

class TgaGraphic : public BackgroundGraphic {
public:
    TgaGraphic();

protected:
    PictureHeader ReadHeader(const QByteArray& data) override;
};

} // namespace orbelin
