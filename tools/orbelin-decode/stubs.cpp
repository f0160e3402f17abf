/*
 * Replaces decoders left out of a build: each macro defined supplies a function that reports the
 * error and returns 1, so callers still link. Building the real decoder as well would define it
 * twice.
 */
#include "decode.h"

namespace orbelin::decode {
#ifdef ORBELIN_NO_GIF
int DecodeGif(const Options&) { return ReportError("GIF reading is not built"); }
#endif
#ifdef ORBELIN_NO_GIFCOMPOSED
int DecodeGifComposed(const Options&) { return ReportError("GIF playing is not built"); }
#endif
#ifdef ORBELIN_NO_PCX
int DecodePcx(const Options&) { return ReportError("PCX reading is not built"); }
#endif
#ifdef ORBELIN_NO_STILL
int DecodeStill(const Options&) { return ReportError("still-picture reading is not built"); }
#endif
#ifdef ORBELIN_NO_METAFILE
int DecodeMetafile(const Options&) { return ReportError("metafile reading is not built"); }
#endif
} // namespace orbelin::decode
