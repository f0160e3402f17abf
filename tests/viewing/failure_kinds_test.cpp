// Why a file did not open, told from the kind of error its reader raised, never its text.
#include "viewing/on_view.h"

#include "core/errors.h"
#include "gif/gif_image.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace orbelin;
using namespace orbelin::viewing;

namespace {

// What the GIF reader raises for these bytes.
std::function<void()> readingGif(std::vector<std::uint8_t> bytes) {
    // The bytes are captured by copy because the parameter is gone by the time the function runs.
    // Nothing is read until the test calls it, so the error is raised inside the test's try block.
    return [bytes] {
        GifImage image;
        image.LoadFromData(bytes.data(), bytes.size());
    };
}

// Each case raises one error, which classifyFailure turns into a LoadFailure to be compared field
// by field. The message text is expected back only for kind Other, and row counts of -1 mean that
// the error carried none.
TEST(FailureKinds, FollowTheErrorsKindNotItsText) {
    using K = LoadFailure::Kind;
    // A 2 x 2 screen with no table, cut inside the image descriptor.
    const std::vector<std::uint8_t> cutGif{'G', 'I', 'F', '8', '9', 'a',  2, 0,
                                           2,   0,   0,   0,   0,   0x2C, 0, 0};
    // Only the signature changes, to GIX89a. The data is still cut short, yet WrongFormat is
    // wanted, so the signature has to be judged before the length.
    std::vector<std::uint8_t> notGif = cutGif;
    notGif[2] = 'X';
    struct Case {
        const char* name;
        std::function<void()> raise;
        K kind;
        QString format;
        int rowsRead, rows;
        QString text;
    } const cases[] = {
        {"a GIF cut short", readingGif(cutGif), K::Truncated, {}, -1, -1, {}},
        {"a GIF with another signature", readingGif(notGif), K::WrongFormat, "GIF", -1, -1, {}},
        {"another reader's text that a GIF error also has",
         [] { throw PictureError(gifmsg::PrematureEnd); },
         K::Other,
         {},
         -1,
         -1,
         "Premature end of data"},
        {"rows read before the end",
         [] { throw TruncatedPictureError("error loading PCX", 3, 8); },
         K::Truncated,
         {},
         3,
         8,
         {}},
        {"a wrong start",
         [] { throw WrongFormatError("Not a JPEG file"); },
         K::WrongFormat,
         "GIF",
         -1,
         -1,
         {}},
        {"no reader",
         [] { throw PictureFormatError("Unknown picture file extension (.gif)"); },
         K::UnknownType,
         ".gif",
         -1,
         -1,
         {}},
        {"not a picture error",
         [] { throw std::runtime_error("bad_alloc"); },
         K::Other,
         {},
         -1,
         -1,
         "bad_alloc"},
    };
    // All cases share this one existing file. Its content names no format, and one case even
    // carries a message about JPEG, so the expected "GIF" has to come from the path.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("picture.gif");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not empty");
    // Closing writes the buffered bytes out, so the file is not empty when classifyFailure is
    // given its path.
    file.close();
    for (const Case& c : cases) {
        LoadFailure got;
        try {
            c.raise();
            // Records the failure without ending the test; continue then skips the comparison,
            // which would only judge an untouched LoadFailure.
            ADD_FAILURE() << c.name << ": nothing raised";
            continue;
        } catch (const std::exception& e) {
            // Classified inside the handler, while the exception still exists. Catching by
            // reference to the base keeps its real type, which the kind depends on.
            got = classifyFailure(path, e);
        }
        LoadFailure want;
        want.kind = c.kind;
        want.format = c.format;
        want.rowsRead = c.rowsRead;
        want.rows = c.rows;
        want.text = c.text;
        EXPECT_EQ(got, want) << c.name << ": kind " << int(got.kind) << ", format "
                             << qPrintable(got.format) << ", text " << qPrintable(got.text);
    }
}

} // namespace
