// Feeds arbitrary bytes to the format sniffing: it must read only what it is given, and name
// a format only as a name it gives for that format's extension.
#include "graphics/format_sniff.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input's size, so any read past its end is caught.
    auto* copy = static_cast<unsigned char*>(std::malloc(size ? size : 1));
    if (!copy) return 0;
    for (std::size_t i = 0; i < size; ++i)
        copy[i] = data[i];
    const std::string_view format = orbelin::SniffPictureFormat(copy, size);
    if (!format.empty() && orbelin::FormatOfExtension(format) != format) std::abort();
    // The same bytes give the same answer.
    if (orbelin::SniffPictureFormat(copy, size) != format) std::abort();
    std::free(copy);
    return 0;
}
