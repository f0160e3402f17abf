#pragma once
// Telling a picture's format from its first bytes. Files are chosen by extension; this only
// lets a file whose bytes are plainly another known format (a PNG named ".jpg") open as what
// it is. No Qt, so a fuzz target can drive it alone.

#include <cstddef>
#include <string_view>

namespace orbelin {

// Enough of a file's start for SniffPictureFormat to decide (an SVG may open with a long
// comment or declaration).
inline constexpr std::size_t kSniffBytes = 4096;

// The format the bytes start as, named by its usual extension ("jpg", "png", "gif", "bmp",
// "ico", "wmf", "emf", "webp", "tiff", "svg", "avif", "heic", "jxl", "pcx"); empty when they
// start as none of these. TGA has no signature and is never named.
std::string_view SniffPictureFormat(const unsigned char* data, std::size_t size);

// The name SniffPictureFormat gives the format of an extension, lower-case and without the
// dot ("jpeg" -> "jpg", "tif" -> "tiff"); other extensions as they are.
std::string_view FormatOfExtension(std::string_view extension);

} // namespace orbelin
