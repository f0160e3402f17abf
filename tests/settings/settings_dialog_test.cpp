// The settings dialog's controls: places at the design resolution, captions, the direction
// group's item index and the keyboard order.
#include "settings/settings_dialog.h"

#include "core/screen.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbelin;

namespace {

class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override { screen::SetPixelsPerInch(120); }
    void TearDown() override { screen::ResetOverrides(); }
};

TEST_F(SettingsDialogTest, ControlsAtTheirDesignPlacesWithBuiltInCaptions) {
    SettingsDialog f;
    EXPECT_EQ(f.windowTitle(), "Nastavitve");
    EXPECT_EQ(f.size(), QSize(423, 416));
    EXPECT_EQ(f.pos(), QPoint(114, 73));
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(f.windowFlags() & Qt::WindowCloseButtonHint);
    struct Case {
        QWidget* w;
        QRect place;
    } const cases[] = {
        {f.Panel2, {8, 8, 409, 185}},     {f.RadioGroup1, {24, 32, 145, 137}},
        {f.Edit1, {192, 64, 65, 24}},     {f.Panel3, {8, 200, 409, 41}},
        {f.CheckBox1, {24, 13, 353, 17}}, {f.Panel5, {8, 248, 409, 65}},
        {f.CheckBox2, {24, 8, 377, 17}},  {f.Edit2, {24, 32, 361, 24}},
        {f.Panel4, {8, 320, 409, 49}},    {f.Button2, {24, 8, 169, 33}},
        {f.Button3, {216, 8, 169, 33}},   {f.Button1, {336, 384, 75, 25}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.w->geometry(), c.place) << qPrintable(c.w->objectName());
    EXPECT_EQ(f.Label3->pos(), QPoint(8, 8));
    EXPECT_EQ(f.Label1->pos(), QPoint(192, 40));
    EXPECT_EQ(f.Label2->pos(), QPoint(272, 72));

    EXPECT_EQ(f.Label3->text(), "Slideshow");
    EXPECT_EQ(f.RadioGroup1->title(), "Slike prikazuj");
    EXPECT_EQ(f.RadioGroup1->Item(2), QString::fromUtf8("Naključno"));
    EXPECT_EQ(f.RadioGroup1->ItemIndex(), 0);
    EXPECT_EQ(f.Label1->text(), "Zamenjaj sliko vsakih");
    EXPECT_EQ(f.Label2->text(), "sekund.");
    EXPECT_EQ(f.CheckBox1->text(), "Stisni v okno");
    EXPECT_EQ(f.CheckBox2->text(), QString::fromUtf8("Vedno zaženi v  istem direktoriju:"));
    EXPECT_EQ(f.Button2->text(), "Shrani nastavitve");
    EXPECT_EQ(f.Button3->text(), QString::fromUtf8("Naloži prvotne"));
    EXPECT_EQ(f.Button1->text(), "OK");
    EXPECT_TRUE(f.Edit1->text().isEmpty());
    EXPECT_TRUE(f.Edit2->text().isEmpty());
}

TEST_F(SettingsDialogTest, SizesFollowTheScreenFromOneHundredTwenty) {
    screen::SetPixelsPerInch(96);
    SettingsDialog small;
    EXPECT_EQ(small.size(), QSize(338, 333)); // 423 x 416 times 0.8, rounded
    EXPECT_EQ(small.Button1->geometry(), QRect(269, 307, 60, 20));
    screen::SetPixelsPerInch(144);
    SettingsDialog large;
    EXPECT_EQ(large.size(), QSize(508, 499));
    EXPECT_EQ(large.font().pixelSize(), 16); // 13 pixels at 120 dots per inch
}

TEST_F(SettingsDialogTest, DirectionGroupIndexRunsFromNoneToTheLastItem) {
    SettingsDialog f;
    RadioGroup& g = *f.RadioGroup1;
    const int cases[][2] = {{2, 2}, {-1, -1}, {1, 1}, {3, -1}, {0, 0}};
    for (const auto& c : cases) {
        g.SetItemIndex(c[0]);
        EXPECT_EQ(g.ItemIndex(), c[1]) << "set " << c[0];
    }
    g.SetItemIndex(1);
    g.SetItem(1, "Backward");
    EXPECT_EQ(g.ItemIndex(), 1) << "a new item text keeps the selection";
    EXPECT_EQ(g.Button(1)->text(), "Backward");
}

TEST_F(SettingsDialogTest, KeyboardOrder) {
    SettingsDialog f;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.Edit1->setFocus();
    QWidget* expected[] = {f.CheckBox1, f.Button1, f.Button2, f.Button3, f.CheckBox2, f.Edit2};
    for (QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next)
            << "wanted " << qPrintable(next->objectName()) << ", got "
            << qPrintable(QApplication::focusWidget()->objectName());
    }
    f.Edit1->setFocus();
    QTest::keyClick(f.Edit1, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget()->parentWidget(), f.RadioGroup1)
        << "the direction group comes first";
}

} // namespace
