/*
 * Checks where a picture lands on a page and what a print job is called, comparing plain return
 * values without a printer. The placement tests walk tables of page and picture sizes, and the
 * title test passes paths as strings without creating the files.
 */
#include "printing/print_page.h"

#include "core/file_path.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using orbelin::printing::jobTitle;
using orbelin::printing::picturePlacement;

// With 607 x 455, tripling gives 1821 x 1365 and margins of 1489.5 and 2617.5, which round to the
// even 1490 and 2618.
TEST(PrintPlacement, ThreeTimesTheSizeCentredWithHalvesToEven) {
    struct Case {
        const char* what;
        QSize page, picture;
        QRect expected;
    } cases[] = {
        {"the worked example", {4800, 6600}, {200, 100}, {2100, 3150, 600, 300}},
        {"landscape", {6600, 4800}, {200, 100}, {3000, 2250, 600, 300}},
        {"2100.5 goes down to even", {4801, 6600}, {200, 100}, {2100, 3150, 600, 300}},
        {"2101.5 goes up to even", {4803, 6601}, {200, 100}, {2102, 3150, 600, 300}},
        {"odd tripled sides", {4800, 6600}, {607, 455}, {1490, 2618, 1821, 1365}},
        {"nothing shown", {4800, 6600}, {0, 0}, {2400, 3300, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(picturePlacement(c.page, c.picture), c.expected) << c.what;
}

// Tripled, a picture shown large would run off the paper: it is shrunk to the printable
// area instead, centred, its aspect kept.
TEST(PrintPlacement, LargerThanThePageIsShrunkToFitItCentred) {
    // The limit applies after tripling: 1000 x 3000 becomes 3000 x 9000, and 6600 / 9000 brings it
    // to 2200 x 6600. The 5000 x 1 line would scale to 0.2 pixels high but must keep one.
    struct Case {
        const char* what;
        QSize page, picture;
        QRect expected;
    } cases[] = {
        {"wider and taller, the width limits", {1000, 1000}, {500, 400}, {0, 100, 1000, 800}},
        {"taller only", {4800, 6600}, {1000, 3000}, {1300, 0, 2200, 6600}},
        {"4000 px at 100 % on A4 at 600 dpi", {4760, 6779}, {4000, 3000}, {0, 1604, 4760, 3570}},
        {"exactly the page", {600, 300}, {200, 100}, {0, 0, 600, 300}},
        {"a line one pixel high", {1000, 1000}, {5000, 1}, {0, 500, 1000, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(picturePlacement(c.page, c.picture), c.expected) << c.what;
}

TEST(PrintPlacement, jobTitleNamesTheSelectedFile) {
    const QString file = QDir::temp().filePath("Pictures/a.jpg");
    EXPECT_EQ(jobTitle(file), "Orbelin: " + file);
    EXPECT_EQ(jobTitle(""), "Orbelin: ");
    // A name that is not UTF-8 is titled as the list shows it.
    const QString latin1 =
        orbelin::filePathFromBytes(QFile::encodeName(QDir::tempPath()) + "/caf\xE9.jpg");
    // A lone E9 byte is invalid UTF-8, so the replacement character stands in for it.
    EXPECT_EQ(jobTitle(latin1),
              "Orbelin: " + QDir::tempPath() + QString::fromUtf8("/caf\uFFFD.jpg"));
}
