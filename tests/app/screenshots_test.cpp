// The dialogs at 96 and 144 dots per inch: scaled from their 120 design, nothing cut off,
// something drawn; the main window does not scale. Set ORBELIN_SCREENSHOT_DIR to keep the
// pictures for a look.
#include "window_fixture.h"

#include "core/screen.h"

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSet>

using namespace orbelin;
using namespace orbelin::testing;

namespace {

// The parameter is the dots per inch. Each test sets it before start(), so the windows are built
// with it.
class Screens : public WindowTest, public ::testing::WithParamInterface<int> {
protected:
    // The override is set through a free function and outlives the fixture, so it is cleared for
    // the next test.
    void TearDown() override {
        WindowTest::TearDown();
        screen::ResetOverrides();
    }
    // Adding half of 120 rounds to the nearest pixel, for values that are not negative. For 548 at
    // 96 dpi, (52608 + 60) / 120 gives 438; at 144 dpi it gives 658.
    static int scaled(int v, int dpi) { return (v * dpi + 60) / 120; }

    // grab() renders the widget itself, so windows lying over it do not matter. The file name
    // carries the parameter, as in about-links-96dpi.png, which keeps the two runs apart.
    QImage shoot(QWidget* w, const QString& name) {
        const QImage image = w->grab().toImage();
        const QString dir = qEnvironmentVariable("ORBELIN_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            image.save(QString("%1/%2-%3dpi.png").arg(dir, name).arg(GetParam()));
        }
        return image;
    }

    // Every visible control lies inside its parent, and texts fit their controls.
    static void expectNothingCutOff(const QWidget* parent) {
        // A widget's geometry is relative to its parent, so only direct children are compared here
        // and the recursion below takes the next level.
        for (const QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Hidden stack pages are skipped, so each page must be current when it is checked.
            // Child windows are left out because their position is on the screen, not in the
            // parent.
            if (!w->isVisibleTo(parent) || w->isWindow()) continue;
            EXPECT_TRUE(parent->rect().contains(w->geometry()))
                << qPrintable(w->objectName()) << " in " << qPrintable(parent->objectName());
            // A label that wraps may rightly be narrower than its text on one line.
            if (auto* label = qobject_cast<const QLabel*>(w); label && !label->wordWrap()) {
                EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
                    << qPrintable(label->objectName());
            }
            if (auto* button = qobject_cast<const QAbstractButton*>(w)) {
                EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()))
                    << qPrintable(button->objectName());
            }
            expectNothingCutOff(w);
        }
    }

    // Samples every third pixel both ways, about one in nine, and counts the different values. A
    // blank picture gives 1.
    static int colours(const QImage& image) {
        QSet<QRgb> seen;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                seen.insert(image.pixel(x, y));
        return int(seen.size());
    }
};

TEST_P(Screens, DialogsScaleFromTheirDesignAndShowEverything) {
    const int dpi = GetParam();
    screen::SetPixelsPerInch(dpi);
    storeReturningUser("1");
    start();
    AboutDialog& about = *ui.aboutDialog;
    EXPECT_EQ(about.size(), QSize(scaled(548, dpi), scaled(400, dpi)));
    EXPECT_EQ(ui.about.okButton->geometry(),
              QRect(scaled(432, dpi), scaled(360, dpi), scaled(91, dpi), scaled(28, dpi)));
    // 13 becomes 10 pixels at 96 dpi and 16 at 144.
    EXPECT_EQ(about.font().pixelSize(), scaled(13, dpi));
    EXPECT_EQ(ui.settingsDialog->size(), QSize(scaled(423, dpi), scaled(416, dpi)));

    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    const char* pages[] = {"about-product", "about-links", "about-programs"};
    for (int page = 0; page < 3; ++page) {
        ui.about.pages->setCurrentIndex(page);
        // Lets the page change be laid out before the picture is taken.
        QApplication::processEvents();
        const QImage image = shoot(&about, pages[page]);
        EXPECT_EQ(image.size(), about.size());
        EXPECT_GT(colours(image), 8) << pages[page];
        expectNothingCutOff(&about);
    }
    about.hide();

    ui.settingsDialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(ui.settingsDialog));
    EXPECT_EQ(shoot(ui.settingsDialog, "settings").size(), ui.settingsDialog->size());
    expectNothingCutOff(ui.settingsDialog);
    ui.settingsDialog->hide();
}

// The expected sizes are plain numbers, the same for both parameters.
TEST_P(Screens, MainWindowDoesNotScale) {
    screen::SetPixelsPerInch(GetParam());
    storeReturningUser("1");
    // Not maximised, so that the stored bounds below are used.
    store("windowstate", "0");
    store("left", "5");
    store("top", "57");
    store("height", "511");
    store("width", "760");
    start();
    EXPECT_EQ(ui.filePanel->width(), 120);
    EXPECT_EQ(ui.bottomStrip->height(), 24);
    EXPECT_EQ(ui.folderPanel->height(), 152);
    EXPECT_EQ(ui.typeFilter->geometry(), QRect(1, 128, 113, 24));
    const QImage image = shoot(form.get(), "main-window");
    EXPECT_EQ(image.size(), form->size());
    EXPECT_GT(colours(image), 4);
}

// One value below the design's 120 and one above, so the dialogs are tested both shrunk to 4/5 and
// enlarged to 6/5.
INSTANTIATE_TEST_SUITE_P(DotsPerInch, Screens, ::testing::Values(96, 144));

} // namespace
