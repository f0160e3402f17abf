// The settings dialog's controls: places at the design resolution, captions, the direction
// group's item index and the keyboard order.
#include "settings/settings_dialog.h"

#include "core/screen.h"
#include "support/dialog_parts.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbelin;
using orbelin::testing::SettingsDialogParts;

namespace {

// Fixes the screen at 120 dots per inch, where design measures apply unscaled. It is set before a
// test builds its dialog, and the override is dropped afterwards so that it does not reach other
// tests.
class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override { screen::SetPixelsPerInch(120); }
    void TearDown() override { screen::ResetOverrides(); }
};

TEST_F(SettingsDialogTest, ControlsAtTheirDesignPlacesWithBuiltInCaptions) {
    SettingsDialog dialog(QStringLiteral("/opt/orbelin/"));
    const SettingsDialogParts f(dialog);
    EXPECT_EQ(dialog.windowTitle(), "Nastavitve");
    EXPECT_EQ(dialog.size(), QSize(423, 416));
    EXPECT_FALSE(dialog.testAttribute(Qt::WA_Moved)) << "it centres over its parent";
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    // geometry() counts from the parent widget, which is why useStartFolderCheck and saveButton
    // can both stand at (24, 8): each lies in its own panel.
    struct Case {
        QWidget* w;
        QRect place;
    } const cases[] = {
        {f.slideshowPanel, {8, 8, 409, 185}},      {f.directionGroup, {24, 32, 145, 137}},
        {f.intervalEdit, {192, 64, 65, 24}},       {f.fitPanel, {8, 200, 409, 41}},
        {f.fitCheck, {24, 13, 353, 17}},           {f.startFolderPanel, {8, 248, 409, 65}},
        {f.useStartFolderCheck, {24, 8, 377, 17}}, {f.startFolderEdit, {24, 32, 361, 24}},
        {f.buttonsPanel, {8, 320, 409, 49}},       {f.saveButton, {24, 8, 169, 33}},
        {f.defaultsButton, {216, 8, 169, 33}},     {f.okButton, {336, 384, 75, 25}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.w->geometry(), c.place) << qPrintable(c.w->objectName());
    // For the labels only the top left corner is pinned, not the size.
    EXPECT_EQ(f.slideshowLabel->pos(), QPoint(8, 8));
    EXPECT_EQ(f.intervalLabel->pos(), QPoint(192, 40));
    EXPECT_EQ(f.secondsLabel->pos(), QPoint(272, 72));

    EXPECT_EQ(f.slideshowLabel->text(), "Slideshow");
    EXPECT_EQ(f.directionGroup->title(), "Slike prikazuj");
    EXPECT_EQ(f.directionGroup->itemText(2), QString::fromUtf8("Naključno"));
    EXPECT_EQ(f.directionGroup->currentIndex(), 0);
    EXPECT_EQ(f.intervalLabel->text(), "Zamenjaj sliko vsakih");
    EXPECT_EQ(f.secondsLabel->text(), "sekund.");
    EXPECT_EQ(f.fitCheck->text(), "Stisni v okno");
    EXPECT_EQ(f.useStartFolderCheck->text(),
              QString::fromUtf8("Vedno zaženi v  istem direktoriju:"));
    EXPECT_EQ(f.saveButton->text(), "Shrani nastavitve");
    EXPECT_EQ(f.defaultsButton->text(), QString::fromUtf8("Naloži prvotne"));
    EXPECT_EQ(f.okButton->text(), "OK");
    // Building the dialog fills in no values; setSettings and prepareToShow do that later.
    EXPECT_TRUE(f.intervalEdit->text().isEmpty());
    EXPECT_TRUE(f.startFolderEdit->text().isEmpty());
}

// The dialog edits a copy: the fields show a value and give it back, with what no field
// shows left as it was.
TEST_F(SettingsDialogTest, EditsACopyOfTheSettings) {
    SettingsDialog dialog(QStringLiteral("/opt/orbelin/"));
    const SettingsDialogParts f(dialog);
    // Awkward values on purpose: an interval that is no number, a direction that selects no item,
    // and a language and left edge that no control shows.
    orbelin::settings::Settings value;
    value.fit = true;
    value.language = 3;
    value.interval = "abc";
    value.direction = -1;
    value.useStartFolder = false;
    value.left = -50;
    dialog.setSettings(value);
    EXPECT_EQ(f.intervalEdit->text(), "abc");
    EXPECT_TRUE(f.fitCheck->isChecked());
    EXPECT_EQ(f.directionGroup->currentIndex(), -1);
    // Compared before prepareToShow, which fills the empty folder field and would make the result
    // differ from what went in.
    EXPECT_EQ(dialog.settings(), value);

    dialog.prepareToShow(); // an empty folder field gets the folder it was given, greyed
    EXPECT_EQ(f.startFolderEdit->text(), "/opt/orbelin/");
    EXPECT_FALSE(f.startFolderEdit->isEnabled());
    // Ticking the box is enough to enable the field; no further call on the dialog is needed.
    f.useStartFolderCheck->setChecked(true);
    EXPECT_TRUE(f.startFolderEdit->isEnabled());
    f.directionGroup->setCurrentIndex(2);
    const orbelin::settings::Settings edited = dialog.settings();
    // The folder offered by prepareToShow is read back like one the user typed.
    EXPECT_EQ(edited.startFolder, "/opt/orbelin/");
    EXPECT_TRUE(edited.useStartFolder);
    EXPECT_EQ(edited.direction, 2);
    // Neither has a control, so both must come from the copy taken by setSettings.
    EXPECT_EQ(edited.language, 3);
    EXPECT_EQ(edited.left, -50);
}

// The folder offered for an empty start folder field, in a private home: the pictures folder
// the user's folder list names (or the usual one), the home folder when there is none.
TEST(DefaultStartFolder, PicturesFolderElseHome) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The run must have XDG_CONFIG_HOME set to a folder of its own, because the list there is
    // overwritten and removed below.
    const QString userDirs = qEnvironmentVariable("XDG_CONFIG_HOME") + "/user-dirs.dirs";
    // The test's home and list of user folders go again however the test ends.
    struct Restore {
        QByteArray home = qgetenv("HOME");
        QString list;
        // Runs before the temporary home is deleted, since locals are destroyed in reverse order,
        // so HOME does not point at a deleted folder in between.
        ~Restore() {
            qputenv("HOME", home);
            QFile::remove(list);
        }
    } restore{qgetenv("HOME"), userDirs};
    // Must come after restore has taken the old value, or the temporary home would be put back
    // instead.
    qputenv("HOME", QFile::encodeName(home.path()));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(userDirs).path()));
    struct Case {
        const char* userDirsLine; // nullptr: no list of user folders
        const char* made;         // a folder that exists in the home
        const char* offered;      // below the home
    } const cases[] = {
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"", "Bilder", "/Bilder/"},
        {"XDG_PICTURES_DIR=\"$HOME/Bilder\"", "Pictures", "/"}, // named but never made
        {nullptr, "Pictures", "/Pictures/"},
        {nullptr, "Documents", "/"},
    };
    // Each round starts without a list and without any of the three folders, so only what the case
    // makes can decide the answer.
    for (const Case& c : cases) {
        QFile::remove(userDirs);
        if (c.userDirsLine) {
            QFile list(userDirs);
            ASSERT_TRUE(list.open(QIODevice::WriteOnly));
            // $HOME is written as it stands; whoever reads the list expands it, here to the
            // temporary home.
            list.write(QByteArray(c.userDirsLine) + '\n');
        }
        for (const char* folder : {"Bilder", "Pictures", "Documents"})
            QDir(home.path() + '/' + folder).removeRecursively();
        ASSERT_TRUE(QDir(home.path()).mkdir(c.made));
        // The offered folder ends in a slash. In the second case the list names Bilder but only
        // Pictures exists, and the home folder is expected: a named folder that is missing does
        // not fall back to the usual one.
        EXPECT_EQ(defaultStartFolder(), home.path() + c.offered)
            << (c.userDirsLine ? c.userDirsLine : "no list") << ", " << c.made;
    }
}

TEST_F(SettingsDialogTest, SizesFollowTheScreenFromOneHundredTwenty) {
    // Replaces the 120 from SetUp and has to come before the dialog is built.
    screen::SetPixelsPerInch(96);
    SettingsDialog small({});
    EXPECT_EQ(small.size(), QSize(338, 333)); // 423 x 416 times 0.8, rounded
    // Each measure is scaled and rounded by itself: 336 x 0.8 = 268.8 gives 269, 384 x 0.8 = 307.2
    // gives 307.
    EXPECT_EQ(SettingsDialogParts(small).okButton->geometry(), QRect(269, 307, 60, 20));
    screen::SetPixelsPerInch(144);
    SettingsDialog large({});
    // 144 / 120 = 1.2, so 507.6 x 499.2 rounds to 508 x 499, and the font's 15.6 to 16.
    EXPECT_EQ(large.size(), QSize(508, 499));
    EXPECT_EQ(large.font().pixelSize(), 16); // 13 pixels at 120 dots per inch
}

TEST_F(SettingsDialogTest, DirectionGroupIndexRunsFromNoneToTheLastItem) {
    SettingsDialog dialog({});
    // The group outlives the temporary parts object, as it belongs to the dialog.
    RadioGroup& g = *SettingsDialogParts(dialog).directionGroup;
    // Pairs of index set and index read. The 3 lies past the last item and follows a valid 1, so
    // reading -1 shows that the selection is cleared, neither kept nor moved to the last item.
    const int cases[][2] = {{2, 2}, {-1, -1}, {1, 1}, {3, -1}, {0, 0}};
    for (const auto& c : cases) {
        g.setCurrentIndex(c[0]);
        EXPECT_EQ(g.currentIndex(), c[1]) << "set " << c[0];
    }
    g.setCurrentIndex(1);
    g.setItemText(1, "Backward");
    EXPECT_EQ(g.currentIndex(), 1) << "a new item text keeps the selection";
    EXPECT_EQ(g.button(1)->text(), "Backward");
}

TEST_F(SettingsDialogTest, KeyboardOrder) {
    SettingsDialog dialog({});
    const SettingsDialogParts f(dialog);
    dialog.show();
    // Keyboard focus needs an active window; without one focusWidget() can be null and the key
    // presses below would have no receiver.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    f.intervalEdit->setFocus();
    // Not the order on screen: OK, at the bottom, comes before the buttons above it. The folder
    // field can be reached only while it is enabled, since Tab passes over disabled widgets.
    QWidget* expected[] = {
        f.fitCheck,       f.okButton, f.saveButton, f.defaultsButton, f.useStartFolderCheck,
        f.startFolderEdit};
    for (QWidget* next : expected) {
        // The key goes to whichever widget has the focus now, so one wrong step also shifts those
        // after it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next)
            << "wanted " << qPrintable(next->objectName()) << ", got "
            << qPrintable(QApplication::focusWidget()->objectName());
    }
    f.intervalEdit->setFocus();
    // Going backwards lands on a radio button inside the group. Only its parent is compared, so
    // the test does not depend on which button takes the focus.
    QTest::keyClick(f.intervalEdit, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget()->parentWidget(), f.directionGroup)
        << "the direction group comes first";
}

} // namespace
