// The status bar's texts from what is on view, in the built-in English words and in a
// language file's; no widgets.
#include "viewing/status_texts.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace orbelin;
using namespace orbelin::viewing;
using localisation::LanguageFile;
using localisation::StatusWords;

namespace {

// A row count of -1 stands for a row that is not known: the two truncated cases below differ in
// nothing else, and the one with both counts left at -1 expects the bare word without numbers.
LoadFailure failureOf(LoadFailure::Kind kind, QString format = {}, int rowsRead = -1, int rows = -1,
                      QString text = {}) {
    LoadFailure f;
    f.kind = kind;
    f.format = std::move(format);
    f.rowsRead = rowsRead;
    f.rows = rows;
    f.text = std::move(text);
    return f;
}

// Fills in the facts these tests give for a plain picture; grey, vector, frames, pages and colour
// are set on the result by the tests that need them. Zero bits and a negative byte count mean "not
// known", and the panel leaves such a part out together with its separator.
PictureFacts facts(int w, int h, int bits, qint64 bytes, int zoom) {
    PictureFacts p;
    p.size = QSize(w, h);
    p.bitsPerPixel = bits;
    p.fileBytes = bytes;
    p.zoomPercent = zoom;
    return p;
}

const StatusWords kEnglish;

// Leaves out some words on purpose, among them those for a missing file, an unreadable one, an
// unknown type and a truncation without rows. The tests expect the English for these, which shows
// that takeFrom replaces the words it is given and keeps the rest.
StatusWords german() {
    StatusWords words;
    words.takeFrom(LanguageFile(
        QStringList{"status.bits=%1 Bit", "status.greyBits=%1 Bit Graustufen",
                    "status.vector=Vektor", "status.frames=%1 Bilder", "status.decimalMark=,",
                    "status.deleted=%1 (gelöscht)", "status.emptyFile=Datei ist leer",
                    "status.truncatedRows=nur %1 von %2 Zeilen", "status.page=Seite %1 / %2"}));
    return words;
}

TEST(StatusTexts, FileSizesCountInThousands) {
    struct Case {
        qint64 bytes;
        const char* text;
    } const cases[] = {
        {0, "0 B"},
        {999, "999 B"},
        {1000, "1.0 kB"},
        {1449, "1.4 kB"},
        {5'100'000, "5.1 MB"},
        {999'949, "999.9 kB"},
        {999'950, "1.0 MB"}, // rounds up into the next unit
        {2'000'000'000, "2.0 GB"},
        {7'300'000'000'000, "7.3 TB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileSizeText(c.bytes, "."), c.text) << c.bytes;
    // The decimal mark comes from the caller, so the size follows the language file's
    // status.decimalMark and not the system's locale.
    EXPECT_EQ(fileSizeText(5'100'000, ","), "5,1 MB");
}

// Checks which fact wins when several are set: a failure's reason replaces the name, a deleted
// file loses its place in the list, and a file without a place is shown by its name alone even
// though the count is known.
TEST(StatusTexts, TheFilePanel) {
    OnView named;
    named.fileName = "field.jpg";
    named.count = 41;
    OnView placed = named;
    // Places count from zero, so 2 is shown as the third of 41.
    placed.place = 2;
    OnView gone = placed;
    // The place stays set here, yet the text must say "(deleted)" and drop the "3 / 41".
    gone.gone = true;
    OnView percent = placed;
    // If the text were built by chained QString::arg calls, the second call would take the %2
    // inside the name for a placeholder and put the place there. The name has to come out
    // unchanged.
    percent.fileName = "100%2 sure.jpg";
    auto failed = [](LoadFailure f) {
        OnView v;
        v.fileName = "field.jpg"; // the picture still on view; the reason counts
        v.failure = f;
        return v;
    };
    using K = LoadFailure::Kind;
    struct Case {
        const char* what;
        OnView view;
        QString english, german;
    } const cases[] = {
        {"nothing", OnView{}, "", ""},
        {"in the list", placed, "field.jpg  3 / 41", "field.jpg  3 / 41"},
        {"not in the list", named, "field.jpg", "field.jpg"},
        {"deleted", gone, "field.jpg (deleted)", QString::fromUtf8("field.jpg (gelöscht)")},
        {"a placeholder in the name", percent, "100%2 sure.jpg  3 / 41", "100%2 sure.jpg  3 / 41"},
        {"not found", failed(failureOf(K::NotFound)), "not found", "not found"},
        {"unreadable", failed(failureOf(K::NoPermission)), "no permission to read",
         "no permission to read"},
        {"empty", failed(failureOf(K::EmptyFile)), "file is empty", "Datei ist leer"},
        {"unknown type", failed(failureOf(K::UnknownType, ".txt")), "unknown file type (.txt)",
         "unknown file type (.txt)"},
        {"wrong format", failed(failureOf(K::WrongFormat, "JPEG")), "not a valid JPEG file",
         "not a valid JPEG file"},
        {"truncated at a known row", failed(failureOf(K::Truncated, {}, 312, 400)),
         "truncated: 312 of 400 rows", "nur 312 von 400 Zeilen"},
        {"truncated", failed(failureOf(K::Truncated)), "truncated", "truncated"},
        {"the reader's words", failed(failureOf(K::Other, {}, -1, -1, "unrecognized PCX")),
         "unrecognized PCX", "unrecognized PCX"},
    };
    const StatusWords inGerman = german();
    for (const Case& c : cases) {
        EXPECT_EQ(fileText(c.view, kEnglish), c.english) << c.what;
        // Words the German file leaves out keep their English.
        EXPECT_EQ(fileText(c.view, inGerman), c.german) << c.what;
    }
}

// Pins the order of the parts: size, depth or "vector", colour space, file size, zoom, and after
// these the frames, the page, the unused profile or the note. A part that is not known vanishes
// without leaving an empty space between two dots.
TEST(StatusTexts, ThePicturePanel) {
    PictureFacts grey = facts(64, 48, 8, 1500, 100);
    grey.grey = true;
    // A metafile has no bit depth, so the word for vector takes the place where the bits would
    // stand.
    PictureFacts vector = facts(151, 113, 0, 168, 250);
    vector.vector = true;
    PictureFacts animation = facts(320, 240, 8, 1'234'567, 100);
    animation.frames = 12;
    PictureFacts unknown = facts(10, 10, 0, -1, 33);
    PictureFacts pages = facts(800, 600, 24, 2'000'000, 50);
    // Pages count from zero like places in the list: 2 of 12 is shown as page 3 / 12.
    pages.page = 2;
    pages.pages = 12;
    PictureFacts partly = vector;
    // The note is passed through as it is, so the German text ends in the same English words.
    partly.note = "references outside the picture were not shown";
    PictureFacts wide = facts(6000, 4000, 24, 5'100'000, 25);
    wide.colourSpace = "Display P3";
    PictureFacts hdr = facts(3840, 2160, 30, 900'000, 50);
    hdr.colourSpace = "HDR PQ";
    PictureFacts ignored = facts(6000, 4000, 24, 5'100'000, 25);
    // The reason follows "ICC: " at the end in both languages, and no colour space is named beside
    // the depth.
    ignored.colourIgnored = "tag rXYZ outside the profile";
    struct Case {
        const char* what;
        PictureFacts picture;
        const char* english;
        const char* german;
    } const cases[] = {
        {"a photo", facts(6000, 4000, 24, 5'100'000, 25), "6000 × 4000 · 24-bit · 5.1 MB · 25 %",
         "6000 × 4000 · 24 Bit · 5,1 MB · 25 %"},
        {"grey", grey, "64 × 48 · 8-bit grey · 1.5 kB · 100 %",
         "64 × 48 · 8 Bit Graustufen · 1,5 kB · 100 %"},
        {"a metafile", vector, "151 × 113 · vector · 168 B · 250 %",
         "151 × 113 · Vektor · 168 B · 250 %"},
        {"an animation", animation, "320 × 240 · 8-bit · 1.2 MB · 100 % · 12 frames",
         "320 × 240 · 8 Bit · 1,2 MB · 100 % · 12 Bilder"},
        {"a page of twelve", pages, "800 × 600 · 24-bit · 2.0 MB · 50 % · page 3 / 12",
         "800 × 600 · 24 Bit · 2,0 MB · 50 % · Seite 3 / 12"},
        {"nothing known", unknown, "10 × 10 · 33 %", "10 × 10 · 33 %"},
        {"a photo in Display P3", wide, "6000 × 4000 · 24-bit · Display P3 · 5.1 MB · 25 %",
         "6000 × 4000 · 24 Bit · Display P3 · 5,1 MB · 25 %"},
        {"an HDR picture", hdr, "3840 × 2160 · 30-bit · HDR PQ · 900.0 kB · 50 %",
         "3840 × 2160 · 30 Bit · HDR PQ · 900,0 kB · 50 %"},
        {"a profile not used", ignored,
         "6000 × 4000 · 24-bit · 5.1 MB · 25 % · ICC: tag rXYZ outside the profile",
         "6000 × 4000 · 24 Bit · 5,1 MB · 25 % · ICC: tag rXYZ outside the profile"},
        {"a drawing shown in part", partly,
         "151 × 113 · vector · 168 B · 250 % · references outside the picture were not shown",
         "151 × 113 · Vektor · 168 B · 250 % · references outside the picture were not shown"},
    };
    const StatusWords inGerman = german();
    for (const Case& c : cases) {
        OnView view;
        view.picture = c.picture;
        EXPECT_EQ(pictureText(view, kEnglish), QString::fromUtf8(c.english)) << c.what;
        EXPECT_EQ(pictureText(view, inGerman), QString::fromUtf8(c.german)) << c.what;
    }
    // With no picture set the text must be empty rather than a row of zeros.
    EXPECT_EQ(pictureText(OnView{}, kEnglish), "") << "no picture in sight";
}

} // namespace
