/*
 * Checks the size in pixels that a metafile reports without being drawn, and how a picture
 * container comes to hold one. The size table builds metafiles in memory from the recipes, fixes
 * the screen resolution for each, loads the bytes and compares width and height. The other tests
 * load one object twice with different kinds of data, and send a file on disk through format
 * registration and the container.
 */
#include "helpers.h"
#include "recipes.h"

#include "graphics/graphics.h"

#include <QTemporaryDir>

using namespace recipes;
using namespace helpers;

namespace {

struct SizeCase {
    const char* name;
    QByteArray data;
    int dpi;
    int width, height;
};

TEST(MetafileNaturalSize, FromHeaders) {
    // The boxes below are given as two corner points because QRect(0, 0, 1440, 720) would have
    // right() == 1439, and the recipes write right() and bottom() into the file.
    const std::vector<QByteArray> rect = {WmfRect(10, 10, 50, 50), kWmfEof};
    const SizeCase cases[] = {
        // bbox 1440 x 720 twips = 1 x 0.5 inch
        {"placeable twips at 96 dpi", Wmf(rect, true, QRect(QPoint(0, 0), QPoint(1440, 720)), 1440),
         96, 96, 48},
        {"placeable twips at 120 dpi",
         Wmf(rect, true, QRect(QPoint(0, 0), QPoint(1440, 720)), 1440), 120, 120, 60},
        // reversed corners are normalised; the int16 extremes do not overflow
        {"placeable inverted", Wmf(rect, true, QRect(QPoint(1000, 500), QPoint(0, 0)), 1000), 100,
         100, 50},
        {"placeable extremes",
         Wmf(rect, true, QRect(QPoint(32767, 32767), QPoint(-32768, -32768)), 1440), 96, 4369,
         4369},
        {"plain: window extent",
         Wmf({WmfWindow(0, 0, 300, 200), WmfRect(0, 0, 10, 10), kWmfEof}, false), 96, 300, 200},
        {"plain: negative extent", Wmf({WmfWindow(0, 200, 300, -200), kWmfEof}, false), 96, 300,
         200},
        // frame 2540 x 1270 hundredths of a millimetre = 1 x 0.5 inch
        {"emf frame at 96 dpi", Emf({kEmfEof}, QRect(QPoint(0, 0), QPoint(2540, 1270))), 96, 96,
         48},
        {"emf frame at 144 dpi", Emf({kEmfEof}, QRect(QPoint(0, 0), QPoint(2540, 1270))), 144, 144,
         72},
        // no frame: the bounds (100 device pixels at the reference's 100 dpi) stand in
        {"emf without frame",
         Emf({kEmfEof}, QRect(QPoint(0, 0), QPoint(0, 0)), QRect(QPoint(0, 0), QPoint(100, 50))),
         96, 96, 48},
    };
    for (const SizeCase& c : cases) {
        // Must be set before the size is read, and is undone at the end of each pass, so no case
        // sees the resolution of the one before. Placeable sizes are units / inch * dpi: 1440 /
        // 1440 * 120 = 120, and for the extremes 65535 / 1440 * 96 = 4369.
        Dpi dpi(c.dpi);
        orbelin::MetafileGraphic m;
        ASSERT_NO_THROW(m.LoadFromData(c.data)) << c.name;
        EXPECT_EQ(m.Width(), c.width) << c.name;
        EXPECT_EQ(m.Height(), c.height) << c.name;
        EXPECT_FALSE(m.Empty()) << c.name;
    }
}

TEST(MetafileNaturalSize, KindFollowsContentNotExtension) {
    orbelin::MetafileGraphic m;
    m.LoadFromData(Emf({kEmfEof}));
    EXPECT_TRUE(m.Enhanced());
    // The same object is loaded again, so the kind left by the first load must be replaced.
    m.LoadFromData(Wmf({kWmfEof}));
    EXPECT_FALSE(m.Enhanced());
}

TEST(MetafilePicture, RegisteredExtensionsLoadThroughThePicture) {
    orbelin::RegisterMetafileFormats();
    EXPECT_TRUE(orbelin::PictureContainer::IsRegistered("WMF"));
    EXPECT_TRUE(orbelin::PictureContainer::IsRegistered("emf"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("a.emf");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Emf({kEmfEof}));
    // Closing flushes QFile's buffer; without it the container could read a file that is still
    // empty.
    f.close();
    Dpi dpi(96);
    orbelin::PictureContainer picture;
    picture.LoadFromFile(path);
    ASSERT_NE(picture.graphic(), nullptr);
    // The recipe's default frame is 2540 hundredths of a millimetre, one inch, hence 96 pixels at
    // 96 dpi.
    EXPECT_EQ(picture.Width(), 96);
    EXPECT_EQ(picture.graphic()->Raster(), nullptr); // drawn, never cached as pixels
}

} // namespace
