/*
 * Fills the picture container's registry with the formats the program reads through its own
 * classes, then hands the timer factory on for the library formats. Entries hold factories, so no
 * graphic is made until a file is loaded.
 */
#include "graphics/graphics.h"
#include "graphics/jpeg_image.h"
#include "graphics/library_graphics.h"
#include "graphics/pcx_graphic.h"
#include "graphics/raster_image.h"

namespace orbelin {

void RegisterBuiltinFormats(FrameTimerFactory timers) {
    PictureContainer::RegisterFileFormat("ico", "Icons",
                                         [] { return std::make_unique<IcoGraphic>(); });
    PictureContainer::RegisterFileFormat("bmp", "Bitmaps",
                                         [] { return std::make_unique<BmpGraphic>(); });
    // LoadFromFile looks up the extension as the file spells it, so both spellings need an entry.
    const auto jpeg = [] { return std::make_unique<JpegGraphic>(); };
    PictureContainer::RegisterFileFormat("jpg", "JPEG Image File", jpeg);
    PictureContainer::RegisterFileFormat("jpeg", "JPEG Image File", jpeg);
    PictureContainer::RegisterFileFormat("pcx", "PCX Image",
                                         [] { return std::make_unique<PcxGraphic>(); });
    RegisterLibraryFormats(std::move(timers));
}

} // namespace orbelin
