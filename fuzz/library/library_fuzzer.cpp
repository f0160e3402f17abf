// Feeds arbitrary bytes to every format a library reads for us (and our TGA reader), as the
// viewer drives them (drive_graphic.h): the format the bytes start as, or for bytes that show
// none, the one the first byte picks, as a file named for it would open.
#include "drive_graphic.h"
#include "graphics/format_sniff.h"
#include "graphics/library_graphics.h"
#include "graphics/tga_reader.h"

#include <string_view>

namespace {

using Fuzz = int (*)(const std::uint8_t*, std::size_t);

struct Format {
    std::string_view name; // as the sniffer names it
    Fuzz fuzz;
};

constexpr Format kFormats[] = {
    {"png", fuzzing::FuzzGraphic<orbelin::PngGraphic>},
    {"webp", fuzzing::FuzzGraphic<orbelin::WebpGraphic>},
    {"tiff", fuzzing::FuzzGraphic<orbelin::TiffGraphic>},
    {"tga", fuzzing::FuzzGraphic<orbelin::TgaGraphic>},
    {"avif", fuzzing::FuzzGraphic<orbelin::AvifGraphic>},
    {"heic", fuzzing::FuzzGraphic<orbelin::HeifGraphic>},
    {"jxl", fuzzing::FuzzGraphic<orbelin::JxlGraphic>},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view sniffed = orbelin::SniffPictureFormat(data + 1, size - 1);
    const Format* format = &kFormats[data[0] % std::size(kFormats)];
    for (const Format& f : kFormats) {
        if (f.name == sniffed) format = &f;
    }
    return format->fuzz(data, size);
}
