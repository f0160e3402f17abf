// Feeds arbitrary bytes to the TIFF graphic as the viewer drives it (drive_graphic.h).
#include "drive_graphic.h"
#include "graphics/library_graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzing::FuzzGraphic<orbelin::TiffGraphic>(data, size);
}
