#pragma once
// Device-independent bitmaps as metafiles embed them.

#include "metafile/record_reader.h"

#include <QImage>

#include <optional>

namespace orbelin::metafile {

// Bitmaps wider, taller or larger than this are refused before anything is allocated.
inline constexpr std::int64_t kMaxDibSide = 32768;
inline constexpr std::int64_t kMaxDibPixels = std::int64_t(1) << 25;

// The byte length of a packed DIB's header, masks and colour table (the bits follow it),
// or nullopt when the header is unusable.
std::optional<std::uint64_t> DibInfoSize(Reader info, std::uint32_t usage);

// Decodes a DIB from its info block (header and colour table) and its bits. Top-down
// ARGB32 (opaque unless keepAlpha and 32 bits per pixel), or nullopt for bitmaps we cannot
// use: unknown depth or compression, absurd size, bits shorter than the header declares.
std::optional<QImage> DecodeDib(Reader info, Reader bits, std::uint32_t usage,
                                bool keepAlpha = false);

// A packed DIB: info and bits in one span.
std::optional<QImage> DecodePackedDib(Reader packed, std::uint32_t usage);

} // namespace orbelin::metafile
