// The about dialog: layout, the hover colours and outlines, and where every click leads.
#include "about/about_dialog.h"

#include "core/screen.h"
#include "gif/gif_display.h"
#include "support/dialog_parts.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QSet>

#include <memory>

using namespace orbelin;
using orbelin::testing::AboutDialogParts;

namespace {

// The macro has to be a string literal, since it is joined to the path at compile time. Tests read
// this same file to check the addresses the dialog opens.
const QString kManual = QStringLiteral(ORBELIN_SOURCE_DIR "/docs/manual.html");

// Mouse events go straight to the control, as the window system would deliver them.
void mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button = Qt::NoButton,
           QPoint at = {2, 2}) {
    // Qt reports the buttons still down after the event: a press includes its own button, a
    // release no longer does, and a move here has none.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
void moveOver(QWidget* w) {
    mouse(w, QEvent::MouseMove);
}
// Both halves land at the default point (2, 2), inside the control, so the release counts as one
// over it.
void click(QWidget* w, Qt::MouseButton button = Qt::LeftButton) {
    mouse(w, QEvent::MouseButtonPress, button);
    mouse(w, QEvent::MouseButtonRelease, button);
}

QColor textColour(const QLabel* l) {
    return l->palette().color(QPalette::WindowText);
}

// Each test gets a new dialog. The addresses it would open are collected in opened, in order, so
// no browser starts and a test can count them.
class AboutDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the dialog is made, so that it is built at 120 pixels per inch and the pixel
        // figures the layout test expects do not hang on the machine's own screen.
        screen::SetPixelsPerInch(120);
        form = std::make_unique<AboutDialog>(kManual);
        form->setUrlOpener([this](const QUrl& url) { opened << url; });
        ui = AboutDialogParts(*form);
    }
    void TearDown() override {
        // The dialog goes first, while the screen override still holds. Left to the destructor, it
        // would outlive opened, which is declared after it and which its opener refers to.
        form.reset();
        screen::ResetOverrides();
    }
    std::unique_ptr<AboutDialog> form;
    AboutDialogParts ui;
    QList<QUrl> opened;
};

TEST_F(AboutDialogTest, LayoutAtTheDesignResolution) {
    EXPECT_EQ(form->windowTitle(), "About Orbelin");
    EXPECT_EQ(form->size(), QSize(548, 400));
    EXPECT_FALSE(form->testAttribute(Qt::WA_Moved)) << "it centres over its parent";
    EXPECT_FALSE(form->windowFlags() & Qt::WindowCloseButtonHint) << "no close box";
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMinMaxButtonsHint);
    EXPECT_EQ(ui.pages->geometry(), QRect(8, 8, 536, 343));
    EXPECT_EQ(ui.okButton->geometry(), QRect(432, 360, 91, 28));
    EXPECT_EQ(ui.okButton->text(), "OK");
    ASSERT_EQ(ui.pages->count(), 3);
    EXPECT_EQ(ui.pages->tabText(0), "Orbelin 2.0");
    EXPECT_EQ(ui.pages->tabText(1), "Links");
    EXPECT_EQ(ui.pages->currentWidget(), ui.productPage);
    EXPECT_EQ(ui.logo->geometry(), QRect(104, 8, 313, 53));
    EXPECT_EQ(ui.icon->geometry(), QRect(240, 72, 32, 32));
    EXPECT_EQ(ui.descriptionFrame->geometry(), QRect(8, 112, 513, 185));
    EXPECT_EQ(ui.description->geometry(), QRect(2, 18, 503, 165));
    EXPECT_TRUE(ui.description->isReadOnly());
    const QString memo = ui.description->toPlainText();
    // One phrase from the English half, one from the Slovene half, and the blank line between them
    // that the split below relies on.
    for (const char* needle : {"right mouse button", "\n\n", "desnim gumbom"})
        EXPECT_TRUE(memo.contains(QString::fromUtf8(needle))) << needle;
    // Every format the viewer shows, in the English half and in the Slovene one.
    const QStringList halves = memo.split("\n\n");
    // Exactly one blank line may stand in the text: another inside either half would give three
    // pieces and end the test here.
    ASSERT_EQ(halves.size(), 2);
    for (const QString& half : halves)
        for (const char* format : {"JPG", "GIF", "BMP", "ICO", "PCX", "PNG", "WebP", "TIFF", "TGA",
                                   "SVG", "AVIF", "HEIC", "JPEG XL", "WMF", "EMF"})
            EXPECT_TRUE(half.contains(QLatin1String(format)))
                << format << " in " << qPrintable(half);
    EXPECT_EQ(ui.homepageGroup->geometry(), QRect(8, 16, 505, 145));
    EXPECT_EQ(ui.authorGroup->geometry(), QRect(16, 184, 497, 113));
    EXPECT_EQ(ui.links[3]->pos(), QPoint(16, 72));
    EXPECT_EQ(ui.links[5]->pos(), QPoint(24, 112));
    // The first three frames lie 72 pixels apart (16, 88, 160), but the fourth is 80 below the
    // third and one pixel further left, so the places are listed rather than computed. Each text
    // starts 8 pixels below the top of its frame.
    const QRect shapes[] = {
        {8, 16, 505, 65}, {8, 88, 505, 65}, {8, 160, 505, 65}, {15, 240, 505, 65}};
    const QRect memos[] = {
        {88, 24, 409, 49}, {88, 96, 409, 49}, {88, 168, 409, 49}, {88, 248, 409, 49}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ui.entryFrames[i]->geometry(), shapes[i]) << "entry " << i + 1;
        EXPECT_EQ(ui.entryTexts[i]->geometry(), memos[i]) << "entry " << i + 1;
        EXPECT_FALSE(ui.entryTexts[i]->isEnabled());
        EXPECT_TRUE(ui.entryTexts[i]->font().bold());
        // An outline is hidden by giving the pen the fill's colour, not by removing the pen; the
        // outline test below depends on the same rule.
        EXPECT_EQ(ui.entryFrames[i]->penColor(), ui.entryFrames[i]->brushColor())
            << "outline unseen";
    }
}

TEST_F(AboutDialogTest, LogoAnimatesAndLoopsWhileTheDialogShows) {
    // The picture has no graphic while the dialog is hidden, as the end of this test checks, so
    // the dialog must be on screen before the graphic is asked for.
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    auto* logo = dynamic_cast<GifGraphic*>(ui.logo->picture().graphic());
    ASSERT_NE(logo, nullptr) << "the logo is drawn by the GIF module";
    EXPECT_EQ(logo->FrameList.Count(), 12);
    EXPECT_EQ(QSize(logo->Width(), logo->Height()), QSize(313, 53));
    ASSERT_NE(logo->LoopExtension(), nullptr);
    EXPECT_EQ(logo->LoopExtension()->LoopCount, 0) << "loops for ever";

    // Watch the widget itself over more than two rounds (12 frames of 120 ms, 1.44 s): the
    // moon visits no more places than a round has frames, and it still moves after the
    // first round is long over, only if the animation starts over.
    QSet<QByteArray> seen;
    QByteArray previous;
    int lateChanges = 0;
    QElapsedTimer clock;
    clock.start();
    // Watches for at least 3.5 s and goes on until enough pictures and late changes are seen,
    // which gives a slow machine more time. The limit of 10 s makes a stopped animation fail the
    // expectations below instead of hanging the test.
    while ((clock.elapsed() < 3500 || seen.size() < 8 || lateChanges < 3) &&
           clock.elapsed() < 10000) {
        QTest::qWait(30);
        const QImage shot = ui.logo->grab().toImage();
        // A deep copy of the pixels, since shot is gone at the end of the pass while the set and
        // previous keep the bytes. Equal bytes mean the same picture.
        const QByteArray bytes(reinterpret_cast<const char*>(shot.constBits()),
                               static_cast<int>(shot.sizeInBytes()));
        // One round ends at about 1.44 s, so a logo that played once would be still by 2.5 s; a
        // change after that belongs to a later round.
        if (clock.elapsed() > 2500 && !previous.isEmpty() && bytes != previous) ++lateChanges;
        previous = bytes;
        seen.insert(bytes);
    }
    // Fewer than the twelve frames are asked for, because a grab every 30 ms or more can miss some
    // on a busy machine. More than twelve would mean pictures that are not whole frames of the one
    // round.
    EXPECT_GE(seen.size(), 8) << "frames follow one another";
    EXPECT_LE(seen.size(), 12) << "the same twelve pictures come round again";
    EXPECT_GE(lateChanges, 3) << "still moving after the first round";

    form->hide();
    EXPECT_EQ(ui.logo->picture().graphic(), nullptr) << "no painter for a closed dialog";
    form->show();
    EXPECT_NE(ui.logo->picture().graphic(), nullptr);
}

// The logo is a GIF like any other: on a screen of 8 bits or fewer it is dithered.
TEST_F(AboutDialogTest, LogoIsDrawnForTheScreenItShowsOn) {
    // 8 is the largest depth that still counts as a palette screen, 32 an ordinary one. The depth
    // is set before the dialog shows, so the logo's graphic is made under it.
    for (const int bits : {32, 8}) {
        screen::SetBitsPerPixel(bits);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        auto* logo = dynamic_cast<GifGraphic*>(ui.logo->picture().graphic());
        ASSERT_NE(logo, nullptr);
        EXPECT_EQ(DisplayContext(*logo).paletteScreen, bits <= 8) << bits << " bits per pixel";
        // Hiding drops the graphic, so the next pass looks at a new one and not at one left from
        // the other depth.
        form->hide();
    }
}

TEST_F(AboutDialogTest, OkClosesTheDialog) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // QDialog by itself rejects on Escape, so staying visible shows that the dialog holds the key
    // back.
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible()) << "no cancel button: Escape does not close";
    QTest::mouseClick(ui.okButton, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST_F(AboutDialogTest, LinkLabelsTurnRedUnderTheMouseAndBlueOverTheBackground) {
    const auto labels = form->linkLabels();
    for (QLabel* l : labels) {
        EXPECT_EQ(textColour(l), QColor(Qt::blue)) << qPrintable(l->objectName());
        EXPECT_TRUE(l->font().underline());
    }
    // Passing from one label straight to the next leaves both red: only a background puts the
    // colour back.
    moveOver(ui.links[1]);
    moveOver(ui.links[2]);
    EXPECT_EQ(textColour(ui.links[1]), QColor(Qt::red)) << "highlights stay until the background";
    EXPECT_EQ(textColour(ui.links[2]), QColor(Qt::red));
    EXPECT_EQ(ui.links[2]->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(textColour(ui.links[0]), QColor(Qt::blue));
    for (QWidget* background : {static_cast<QWidget*>(ui.homepageGroup),
                                static_cast<QWidget*>(ui.authorGroup), ui.linksPage}) {
        // Reddens a label again before each background, so that each of the three has something to
        // restore; without it the second and third would pass without doing anything.
        moveOver(ui.links[4]);
        moveOver(background);
        for (QLabel* l : labels) {
            EXPECT_EQ(textColour(l), QColor(Qt::blue))
                << qPrintable(l->objectName()) << " over " << qPrintable(background->objectName());
            EXPECT_EQ(l->cursor().shape(), Qt::ArrowCursor);
        }
    }
}

TEST_F(AboutDialogTest, EveryLinkOpensASectionOfTheShippedManual) {
    QFile manual(kManual);
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
    const QByteArray html = manual.readAll();
    const auto labels = form->linkLabels();
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // Emptied for each link, so the count of one below also catches a click that opens two
        // addresses.
        opened.clear();
        click(labels[i]);
        ASSERT_EQ(opened.size(), 1) << "link " << i + 1;
        const QUrl url = opened.first();
        EXPECT_EQ(url, form->linkAddress(int(i)));
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_EQ(url.toLocalFile(), kManual);
        // The address's fragment must be the id of an element in the manual, or the browser would
        // open the file at its top.
        EXPECT_TRUE(html.contains("id=\"" + url.fragment().toUtf8() + "\""))
            << "no section " << qPrintable(url.fragment());
        // The label names its own target, so renaming a section means changing the id, the address
        // and the label's text together.
        EXPECT_TRUE(labels[i]->text().endsWith("(manual.html#" + url.fragment() + ")"))
            << qPrintable(labels[i]->text());
    }
    // The entries' addresses are only looked up here; that clicks open them is tested in
    // ProgramEntriesOpenTheirAddresses.
    for (int entry = 0; entry < 4; ++entry)
        EXPECT_TRUE(html.contains("id=\"" + form->entryAddress(entry).fragment().toUtf8() + "\""));
}

// The programs page shows a user what the viewer offers: each entry opens a chapter of the
// manual's contents, and none is a tool for building or testing it.
TEST_F(AboutDialogTest, ProgramEntriesAreWhatTheViewerOffers) {
    QFile manual(kManual);
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(manual.readAll());
    // Only the paragraph from this mark to its closing tag is searched, so a link elsewhere in the
    // manual does not count as a chapter of the contents.
    const qsizetype from = html.indexOf("<p>Contents:");
    ASSERT_GE(from, 0);
    const QString contents = html.mid(from, html.indexOf("</p>", from) - from);
    for (int entry = 0; entry < 4; ++entry) {
        const QString section = form->entryAddress(entry).fragment();
        const QString text = ui.entryTexts[std::size_t(entry)]->text();
        EXPECT_TRUE(contents.contains("href=\"#" + section + "\"")) << qPrintable(section);
        EXPECT_NE(section, "programs") << "the page would lead to itself";
        // The search is case-sensitive and finds parts of words, so an entry text with "latest" in
        // it would also fail, on "test".
        for (const char* tool : {"scripts/", ".py", "orbelin-decode", "test"})
            EXPECT_FALSE(text.contains(QLatin1String(tool))) << qPrintable(text);
    }
}

TEST_F(AboutDialogTest, ProgramEntriesAreOutlinedOneAtATime) {
    // Lists the numbers, counted from 1, of all the frames with a blue pen. Comparing the whole
    // list shows both that the right entry is outlined and that the one before it no longer is.
    auto outlined = [this] {
        QList<int> blue;
        for (int i = 0; i < 4; ++i)
            if (ui.entryFrames[std::size_t(i)]->penColor() == QColor(Qt::blue)) blue << i + 1;
        return blue;
    };
    // The three moves enter an entry by its icon, its frame and its text in turn, since each of
    // these controls has to answer for the whole entry.
    moveOver(ui.entryIcons[0]);
    EXPECT_EQ(outlined(), QList<int>{1});
    moveOver(ui.entryFrames[2]); // from entry 1 to entry 3
    EXPECT_EQ(outlined(), QList<int>{3});
    moveOver(ui.entryTexts[1]); // the disabled text box carries the same binding
    EXPECT_EQ(outlined(), QList<int>{2});
    moveOver(ui.programsPage);
    EXPECT_EQ(outlined(), QList<int>{});
    // The list above only shows that no pen is blue; this checks that the pen went back to the
    // fill's colour.
    EXPECT_EQ(ui.entryFrames[1]->penColor(), ui.entryFrames[1]->brushColor());
}

TEST_F(AboutDialogTest, ProgramEntriesOpenTheirAddresses) {
    struct Case {
        QWidget* target;
        Qt::MouseButton button;
        int entry; // -1: nothing opens
    } const cases[] = {
        {ui.entryIcons[0], Qt::LeftButton, 0},
        {ui.entryTexts[1], Qt::LeftButton, 1},
        {ui.entryFrames[3], Qt::RightButton, 3}, // any button released over the frame
        {ui.entryFrames[2], Qt::LeftButton, 2},
        {ui.entryIcons[2], Qt::RightButton, -1}, // the picture answers clicks only
        {ui.programsPage, Qt::LeftButton, -1},
    };
    for (const Case& c : cases) {
        opened.clear();
        click(c.target, c.button);
        if (c.entry < 0) {
            EXPECT_TRUE(opened.isEmpty()) << qPrintable(c.target->objectName());
            continue;
        }
        // Stops the test if nothing opened, since first() must not be called on an empty list.
        ASSERT_EQ(opened.size(), 1) << qPrintable(c.target->objectName());
        EXPECT_EQ(opened.first(), form->entryAddress(c.entry));
    }
    // A release outside the control, after a drag off it, opens nothing.
    opened.clear();
    mouse(ui.entryIcons[1], QEvent::MouseButtonPress, Qt::LeftButton);
    // The release still goes to the icon, as Qt sends it to the control that took the press; only
    // its position, up and left of the icon, says that the mouse has left.
    mouse(ui.entryIcons[1], QEvent::MouseButtonRelease, Qt::LeftButton, {-20, -20});
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
