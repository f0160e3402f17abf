// The GIF reading core linked with nothing but itself (and what it links): it reads a small
// animation. Its test checks the program needs no Qt Gui library.
#include "gif/gif_image.h"
#include "gif_builder.h"

#include <cstdio>

int main() {
    using orbelin::testing::Bytes;
    orbelin::testing::GifBuilder gif;
    gif.Header(3, 2, 1).Loop(0);
    for (std::uint8_t i = 0; i < 2; ++i)
        gif.Control(0, 10).Image(3, 2, Bytes(6, i), 2);
    gif.Trailer();
    orbelin::GifImage image;
    try {
        image.LoadFromData(gif.out.data(), gif.out.size());
    } catch (const orbelin::GifError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    if (image.FrameList.Count() != 2 || image.GetWidth() != 3) {
        std::fprintf(stderr, "read %d frames of width %d\n", image.FrameList.Count(),
                     image.GetWidth());
        return 1;
    }
    return 0;
}
