// The status bar: texts that fit show whole; longer ones end, or lose their middle, in an
// ellipsis within their own panel.
#include "widgets/status_bar.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace orbelin;

namespace {

TEST(StatusBar, TextsTooWideForTheirPanelsAreShortened) {
    StatusBar bar;
    bar.setPanels({180, 260, 50});
    bar.resize(750, 22);
    bar.setPanelElideMode(0, Qt::ElideMiddle);
    const QString longName =
        QStringLiteral("a picture whose name is much longer than its panel is wide.jpg  3 / 41");
    const QString longFacts = QString::fromUtf8(
        "6000 × 4000 · 24-bit · 5.1 MB · 25 % · and far more than fits in the panel");
    bar.setPanelText(0, longName);
    bar.setPanelText(1, longFacts);
    bar.setPanelText(2, QStringLiteral("ok"));
    const QFontMetrics metrics = bar.fontMetrics();
    struct Case {
        int panel;
        int room; // the panel's width less its frame and margins
    } const cases[] = {{0, 180 - 8}, {1, 260 - 8}};
    for (const Case& c : cases) {
        const QString shown = bar.shownText(c.panel);
        EXPECT_LE(metrics.horizontalAdvance(shown), c.room) << qPrintable(shown);
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << qPrintable(shown);
        EXPECT_EQ(bar.panelText(c.panel), c.panel == 0 ? longName : longFacts) << "kept whole";
    }
    EXPECT_TRUE(bar.shownText(0).endsWith(QStringLiteral("3 / 41"))) << "the place stays";
    EXPECT_TRUE(bar.shownText(1).startsWith(QString::fromUtf8("6000 × 4000"))) << "the size stays";
    EXPECT_EQ(bar.shownText(2), "ok");
}

} // namespace
