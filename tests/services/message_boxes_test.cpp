// The real message boxes as the program shows them: wide enough for their titles.
#include "services/message_boxes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

using namespace orbelin;

namespace {

TEST(MessageBoxTitle, ABoxIsAtLeastAsWideAsItsTitleAndItsBarsButtons) {
    struct Case {
        const char* caption;
        const char* text;
        MsgButtons buttons;
        MsgIcon icon;
    } const cases[] = {
        {"Confirm", "Izhod iz programa?", MsgButtons::OKCancel, MsgIcon::Question},
        {"Orbelin 2.0", "x", MsgButtons::OK, MsgIcon::None},
        {"Brisanje", "Si prepričan, da želiš izbrisati datoteko /tmp/a.jpg?", MsgButtons::OKCancel,
         MsgIcon::None},
        {"A caption far longer than the one word under it", "OK", MsgButtons::OK, MsgIcon::None},
    };
    // Title bars commonly draw their text bold; the window's icon and buttons stand beside it.
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const int barButtons = 64;
    for (const Case& c : cases) {
        const auto box = QtMessageBoxes::makeBox(nullptr, QString::fromUtf8(c.text),
                                                 QString::fromUtf8(c.caption), c.buttons, c.icon);
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        QApplication::processEvents(); // any layout request it posted
        const int title = QFontMetrics(titleFont).horizontalAdvance(QString::fromUtf8(c.caption));
        EXPECT_GE(box->width(), title + barButtons) << c.caption;
        EXPECT_GE(box->minimumWidth(), title + barButtons) << c.caption;
        EXPECT_TRUE(box->text() == QString::fromUtf8(c.text)) << c.caption;
    }
}

} // namespace
