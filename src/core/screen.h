#pragma once
// Screen facts read once from the primary screen; tests may set them.

namespace orbelin::screen {

int BitsPerPixel();             // bits per pixel times planes
int PixelsPerInch();            // logical dots per inch
void SetBitsPerPixel(int bpp);  // override, for tests and for palette-screen emulation
void SetPixelsPerInch(int dpi); // override
void ResetOverrides();

} // namespace orbelin::screen
