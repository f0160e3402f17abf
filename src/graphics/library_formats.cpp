/*
 * Ties each file extension to a factory that builds a new, still empty graphic of the matching
 * class, so registering reads and decodes nothing.
 */
#include "graphics/library_graphics.h"
#include "graphics/tga_reader.h"

namespace orbelin {

void RegisterLibraryFormats(FrameTimerFactory timers) {
    PictureContainer::RegisterFileFormat("png", "PNG Image",
                                         [] { return std::make_unique<PngGraphic>(); });
    // Captured by copy: the parameter is gone once this function returns, and a factory run later
    // would hold a dangling reference.
    PictureContainer::RegisterFileFormat(
        "webp", "WebP Image", [timers] { return std::make_unique<WebpGraphic>(timers); });
    const auto tiff = [] { return std::make_unique<TiffGraphic>(); };
    PictureContainer::RegisterFileFormat("tif", "TIFF Image", tiff);
    PictureContainer::RegisterFileFormat("tiff", "TIFF Image", tiff);
    PictureContainer::RegisterFileFormat("tga", "TGA Image",
                                         [] { return std::make_unique<TgaGraphic>(); });
    // The timer here serves the deadline on a slow drawing, not animation.
    const auto svg = [timers] { return std::make_unique<SvgGraphic>(timers); };
    PictureContainer::RegisterFileFormat("svg", "SVG Drawing", svg);
    PictureContainer::RegisterFileFormat("svgz", "SVG Drawing", svg);
    const auto heif = [] { return std::make_unique<HeifGraphic>(); };
    // Shares its container with HEIC but needs timers, as an image sequence plays; HeifGraphic
    // shows just the primary picture.
    PictureContainer::RegisterFileFormat(
        "avif", "AVIF Image", [timers] { return std::make_unique<AvifGraphic>(timers); });
    PictureContainer::RegisterFileFormat("heic", "HEIC Image", heif);
    PictureContainer::RegisterFileFormat("heif", "HEIF Image", heif);
    PictureContainer::RegisterFileFormat("jxl", "JPEG XL Image",
                                         [] { return std::make_unique<JxlGraphic>(); });
}

} // namespace orbelin
