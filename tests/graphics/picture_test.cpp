// The picture container with the built-in formats: choice by extension, whatever its case.
#include "graphics/graphics.h"
#include "graphics/graphics_support.h"
#include "graphics/jpeg_image.h"
#include "graphics/raster_image.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orbelin {
namespace {

// Gives each test a temporary folder of its own, which QTemporaryDir deletes with the fixture, and
// registers the formats before the test body loads a picture.
class Picture : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureApp();
        // This runs before each test, so in a full run the registration is repeated within one
        // process and has to bear that.
        RegisterBuiltinFormats();
        ASSERT_TRUE(dir_.isValid());
    }
    // The file is closed when f goes out of scope, so the bytes are on disk before the caller uses
    // the path. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(Picture, ExtensionChoosesTheGraphicWhateverItsCase) {
    const QByteArray jpeg = test::EncodeJpeg(test::MakePicture(20, 10));
    QByteArray bmp;
    {
        QImage image(5, 4, QImage::Format_RGB888);
        image.fill(Qt::red);
        QFile f(dir_.filePath("made.bmp"));
        // QImage::save opens the device itself when it is not open yet; the file is then closed
        // and reopened to read the bytes back.
        ASSERT_TRUE(image.save(&f, "BMP"));
        f.close();
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        bmp = f.readAll();
    }
    struct Case {
        const char* name;
        QByteArray bytes;
        int width;
        bool isJpeg;
    };
    // The widths 20 and 5 show which bytes were loaded, and "two.bmp.jpg" shows that the last
    // extension decides.
    const Case cases[] = {
        {"PHOTO.JPG", jpeg, 20, true},
        {"photo.Jpeg", jpeg, 20, true},
        {"two.bmp.jpg", jpeg, 20, true},
        {"PICTURE.BMP", bmp, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureContainer picture;
        picture.LoadFromFile(Write(c.name, c.bytes));
        EXPECT_EQ(picture.Width(), c.width);
        EXPECT_EQ(dynamic_cast<JpegGraphic*>(picture.graphic()) != nullptr, c.isJpeg);
    }
    EXPECT_TRUE(PictureContainer::IsRegistered("ICO"));
}

TEST_F(Picture, FailuresKeepThePreviousGraphic) {
    PictureContainer picture;
    picture.LoadFromFile(Write("first.jpg", test::EncodeJpeg(test::MakePicture(20, 10))));
    // Kept to compare addresses: after each failure the container must still hold this very
    // object, not a reloaded equal one.
    Graphic* first = picture.graphic();
    struct Case {
        const char* name;
        QString path;
        const char* message; // empty: any text
    };
    // The files are written while this table is built; missing.jpg never is. The bytes 0x6e 0x6f
    // in the expected message are "no", the start of "not a jpeg".
    const Case cases[] = {
        {"unknown extension", Write("notes.xyz", "text"), "Unknown picture file extension (.xyz)"},
        {"bad JPEG", Write("bad.jpg", "not a jpeg"), "Not a JPEG file: starts with 0x6e 0x6f"},
        {"bad bitmap", Write("bad.bmp", "BMxx"), ""},
        {"missing file", dir_.filePath("missing.jpg"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only PictureError is caught, so an exception of an unrelated type escapes and fails the
        // test.
        try {
            picture.LoadFromFile(c.path);
            ADD_FAILURE() << "loaded";
        } catch (const PictureError& e) {
            if (*c.message) {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
        EXPECT_EQ(picture.graphic(), first);
    }
}

TEST_F(Picture, HandsItsErrorHandlerToTheGraphic) {
    PictureContainer picture;
    std::string error;
    // The handler is set before the load, and the graphic created by that load must receive it.
    picture.OnError = [&](const PictureError& e) { error = e.what(); };
    picture.LoadFromFile(Write("a.jpg", test::EncodeJpeg(test::MakePicture(20, 10))));
    // Stops the test if no handler was passed on, since the next line calls it.
    ASSERT_TRUE(picture.graphic()->OnError);
    picture.graphic()->OnError(PictureError("handed on"));
    EXPECT_EQ(error, "handed on");
}

} // namespace
} // namespace orbelin
