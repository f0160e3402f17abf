// Telling formats from their first bytes, and the container opening a file as what it is.
#include "graphics/format_sniff.h"
#include "graphics/graphics.h"
#include "graphics/library_graphics.h"
#include "graphics_support.h"
#include "support/format_recipes.h"
#include "support/test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

using namespace orbelin;
using namespace std::string_literals;
namespace recipes = orbelin::testing;

namespace {

// Passes the length of the string along with its data, so zero bytes inside a signature count as
// content and do not end it.
std::string_view sniff(const std::string& bytes) {
    return SniffPictureFormat(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

TEST(FormatSniff, NamesEachFormatByItsSignatureAndNothingElse) {
    // The s suffix keeps the zero bytes that a plain literal would lose on becoming a std::string.
    // Here 2 + 12 bytes put 0x28 at offset 14, and below 4 + 36 bytes put " EMF" at offset 40.
    const std::string bmpHead = "BM"s + std::string(12, '\0') + "\x28\0\0\0"s;
    const std::string emfHead = "\x01\0\0\0"s + std::string(36, '\0') + " EMF"s;
    // An empty format means the bytes are not recognised. Several rows come close on purpose: "BMW
    // owners' club" shares its first two letters with BMP. The literals before "ftyp" are split
    // because f is a hex digit, and "\x18ftyp" in one piece would read it as part of the escape.
    // Rows without the s suffix contain no zero bytes.
    struct Case {
        const char* what;
        std::string bytes;
        std::string_view format;
    } cases[] = {
        {"JPEG", "\xFF\xD8\xFF\xE0", "jpg"},
        {"PNG", "\x89PNG\r\n\x1A\n", "png"},
        {"GIF89a", "GIF89a", "gif"},
        {"GIF87a", "GIF87a", "gif"},
        {"WebP", "RIFF\x10\0\0\0WEBPVP8L"s, "webp"},
        {"RIFF that is not WebP", "RIFF\x10\0\0\0WAVE"s, ""},
        {"TIFF, Intel", "II*\0"s, "tiff"},
        {"TIFF, Motorola", "MM\0*"s, "tiff"},
        {"BMP", bmpHead, "bmp"},
        {"text starting BM", "BMW owners' club", ""},
        {"AVIF",
         "\0\0\0\x1C"
         "ftypavif\0\0\0\0mif1miaf"s,
         "avif"},
        {"AVIF, generic major brand",
         "\0\0\0\x18"
         "ftypmif1\0\0\0\0avif"s,
         "avif"},
        {"HEIC",
         "\0\0\0\x18"
         "ftypheic\0\0\0\0mif1"s,
         "heic"},
        {"MP4 video",
         "\0\0\0\x18"
         "ftypisom\0\0\0\0mp41"s,
         ""},
        {"ftyp box too short",
         "\0\0\0\x08"
         "ftypheic"s,
         ""},
        {"JPEG XL codestream", "\xFF\x0A", "jxl"},
        {"JPEG XL container", "\0\0\0\x0CJXL \r\n\x87\n"s, "jxl"},
        {"EMF", emfHead, "emf"},
        {"placeable WMF", "\xD7\xCD\xC6\x9A", "wmf"},
        {"bare WMF", "\x01\0\x09\0\0\x03"s, "wmf"},
        {"ICO", "\0\0\x01\0\x01\0\x10\x10\0\0"s, "ico"},
        {"ICO with no pictures", "\0\0\x01\0\0\0"s, ""},
        {"PCX", "\x0A\x05\x01\x08", "pcx"},
        {"SVG", "<svg xmlns='http://www.w3.org/2000/svg'/>", "svg"},
        {"SVG after declaration, comment and doctype",
         "\xEF\xBB\xBF<?xml version='1.0'?>\n<!-- <svg> -->\n<!DOCTYPE svg [ <!ENTITY a '>'> ]>\n"
         "<svg>",
         "svg"},
        {"other markup", "<?xml version='1.0'?><html>", ""},
        {"svgfoo element", "<svgfoo>", ""},
        {"unclosed comment", "<!-- <svg>", ""},
        {"empty", "", ""},
        {"one byte", "\xFF", ""},
        {"text", "hello, world", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sniff(c.bytes), c.format) << c.what;
    // A null pointer gives the empty answer even when the length claims 10 bytes.
    EXPECT_EQ(SniffPictureFormat(nullptr, 10), "");
}

TEST(FormatSniff, ExtensionsNameTheirFormats) {
    // Extensions are given without the dot, and different spellings meet in one name: tif becomes
    // tiff, and heif becomes heic.
    for (auto [ext, format] : {std::pair{"jpeg", "jpg"},
                               {"jpg", "jpg"},
                               {"tif", "tiff"},
                               {"heif", "heic"},
                               {"svgz", "svg"},
                               {"png", "png"}})
        EXPECT_EQ(FormatOfExtension(ext), format) << ext;
}

class ContainerSniffing : public ::testing::Test {
protected:
    // Runs ahead of each test and not once for the suite, since one test here takes png out of the
    // registry, which is shared by all containers.
    void SetUp() override {
        test::EnsureApp();
        RegisterBuiltinFormats();
    }
    QString write(const QString& name, const QByteArray& bytes) {
        return orbelin::testing::writeFile(dir.path(), name, bytes);
    }
    QTemporaryDir dir;
};

// Each extension names a different format from the bytes, so a reader chosen by name would refuse
// the file. The sides differ, 8 by 6, so swapped width and height would show; pixels are not
// compared.
TEST_F(ContainerSniffing, AFileOfAnotherKnownFormatOpensAsWhatItIs) {
    const QImage picture = recipes::quadrants(8, 6);
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"png.jpg", recipes::qtEncoded(picture, "png")},
        {"jpeg.png", test::EncodeJpeg(picture)},
        {"tiff.jpeg", recipes::qtEncoded(picture, "tiff")},
        {"webp.bmp", recipes::qtEncoded(picture, "webp")},
    };
    for (const Case& c : cases) {
        PictureContainer container;
        ASSERT_NO_THROW(container.LoadFromFile(write(c.name, c.bytes))) << c.name;
        EXPECT_EQ(container.Width(), 8) << c.name;
        EXPECT_EQ(container.Height(), 6) << c.name;
    }
}

TEST_F(ContainerSniffing, BytesOfNoKnownFormatStillGoToTheExtensionsReader) {
    // The order matters: the first check needs the png reader still registered, since the text has
    // no signature and the extension alone picks who refuses it.
    PictureContainer container;
    EXPECT_THROW(container.LoadFromFile(write("text.png", "not a picture at all")),
                 WrongFormatError);
    // A format the container does not hold is no way out: the extension's reader says no.
    PictureContainer::UnregisterFileFormat("png");
    // The bytes are a valid PNG, but with that format gone they go to the reader for jpg, which
    // rejects them.
    EXPECT_THROW(container.LoadFromFile(
                     write("png.jpg", recipes::qtEncoded(recipes::quadrants(4, 4), "png"))),
                 WrongFormatError);
    // Neither the bytes nor the extension lead to a reader here, so the check names
    // PictureFormatError and not WrongFormatError.
    EXPECT_THROW(container.LoadFromFile(write("a.txt", "x")), PictureFormatError);
}

} // namespace
