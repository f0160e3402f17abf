/*
 * Fills the extension table that TPicture::LoadFromFile looks up: each extension gets a factory
 * that makes a new, still unloaded graphic, and the two JPEG spellings share one factory.
 */
#include "platform/graphics/graphics.h"
#include "platform/graphics/jpeg_image.h"
#include "platform/graphics/raster_image.h"

namespace orbelin {

void RegisterBuiltinFormats() {
    TPicture::RegisterFileFormat("ico", "Icons", [] { return std::make_unique<TIcon>(); });
    TPicture::RegisterFileFormat("bmp", "Bitmaps", [] { return std::make_unique<TBitmap>(); });
    const auto jpeg = [] { return std::make_unique<TJPEGImage>(); };
    TPicture::RegisterFileFormat("jpg", "JPEG Image File", jpeg);
    TPicture::RegisterFileFormat("jpeg", "JPEG Image File", jpeg);
}

} // namespace orbelin
