// Replays every input that ever crashed or hung a fuzz target: each must now load or fail with
// the reader's error, under the sanitizers.
#include "gif/gif_image.h"
#include "graphics/raster_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(Crashers, EveryInputLoadsOrFailsCleanly) {
    const fs::path dir = fs::path(ORBELIN_SOURCE_DIR) / "tests" / "crashers";
    int replayed = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || name == "CMakeLists.txt" || name == "README.md" ||
            entry.path().extension() == ".cpp")
            continue;
        SCOPED_TRACE(name);
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)),
                                             std::istreambuf_iterator<char>());
        if (entry.path().extension() == ".bmp") {
            // Through the BMP reader: the header, the full picture and a shrunk one.
            orbelin::BmpGraphic bmp;
            try {
                bmp.LoadFromData(
                    QByteArray(reinterpret_cast<const char*>(data.data()), qsizetype(data.size())));
                (void)bmp.Raster();
                bmp.PrepareToDraw(QSize(7, 5));
                (void)bmp.Raster();
            } catch (const orbelin::PictureError&) {
            }
            ++replayed;
            continue;
        }
        orbelin::GifImage image;
        try {
            image.LoadFromData(data.data(), data.size());
        } catch (const orbelin::GifError&) {
        }
        ++replayed;
    }
    RecordProperty("replayed", replayed);
}
