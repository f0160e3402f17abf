// Window titles as the X server holds them. Qt's X11 platform can add to a title what
// windowTitle() never shows (an application display name, say), so these read _NET_WM_NAME
// from the server. Run under Xvfb with the xcb platform, with the real message boxes.
#include "app/application_identity.h"
#include "app/main_window.h"
#include "app/program_folder.h"
#include "services/message_boxes.h"
#include "support/stored_settings.h"
#include "support/window_parts.h"
#include "viewing/viewing_controller.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace orbelin;
using namespace orbelin::testing;

namespace {

// _NET_WM_NAME of a shown window, as `xprop` prints it: _NET_WM_NAME(UTF8_STRING) = "text".
QString serverTitle(const QWidget& window) {
    QProcess xprop;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    xprop.setProcessEnvironment(env);
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.winId()),
                                          QStringLiteral("_NET_WM_NAME")});
    if (!xprop.waitForFinished(10000) || xprop.exitCode() != 0) return QStringLiteral("<no xprop>");
    const QString line = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    const qsizetype first = line.indexOf('"'), last = line.lastIndexOf('"');
    if (first < 0 || last <= first) return QStringLiteral("<unreadable: %1>").arg(line);
    return line.mid(first + 1, last - first - 1);
}

// Runs `open`, which shows a modal box or dialog, and returns the title the server holds for
// that window once it is on screen; the window is then closed (Cancel, or OK where that is
// the only button).
QString modalServerTitle(const std::function<void()>& open) {
    QString title = QStringLiteral("<no modal window>");
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->windowHandle() || !modal->windowHandle()->isExposed()) return;
        poll.stop();
        title = serverTitle(*modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    });
    poll.start();
    open();
    return title;
}

class WindowTitles : public ::testing::Test {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server and the xcb platform (ctest runs this under Xvfb)";
        describeApplication(); // as the program does at start-up
        clearStore();
        storeReturningUser(QStringLiteral("1")); // English, from its language file
        form = std::make_unique<MainWindow>(QStringList{}, &boxes, programFolder());
        ui = WindowParts(*form);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // The start-up steps (the language file among them) run at the first activation, or
        // a second after showing where nothing activates the window.
        QTest::qWait(1200);
    }
    void TearDown() override {
        form.reset();
        clearStore();
    }

    QString write(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    void select(const QString& name) {
        ui.folderList->setDirectory(dir.path());
        ui.fileList->setNameMask(QStringLiteral("*.*"));
        const auto items = ui.fileList->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        ui.fileList->setItemIndex(ui.fileList->row(items.first()));
    }

    QTemporaryDir dir;
    QtMessageBoxes boxes;
    std::unique_ptr<MainWindow> form;
    WindowParts ui;
};

TEST_F(WindowTitles, EveryWindowShowsExactlyItsOwnTitle) {
    EXPECT_EQ(serverTitle(*form).toStdString(), "Orbelin 2.0");

    write("damaged.jpg", QByteArray("\xFF\xD8\xFF not a picture"));
    write("keep.bmp", QByteArray("BM"));
    struct Case {
        const char* window;
        std::function<void()> open;
        QString want;
    } cases[] = {
        {"a plain message box",
         [&] {
             select("damaged.jpg");
             form->viewing().openSelectedFile();
         },
         QStringLiteral("Orbelin 2.0")},
        {"the exit question", [&] { ui.exitAction->trigger(); }, QStringLiteral("Confirm")},
        {"the delete question",
         [&] {
             select("keep.bmp");
             form->viewing().deleteSelectedFile();
         },
         QStringLiteral("Delete")},
        {"the settings dialog", [&] { ui.settingsAction->trigger(); },
         QStringLiteral("Settings...")},
        {"the about dialog", [&] { ui.aboutAction->trigger(); }, QStringLiteral("About Orbelin")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(modalServerTitle(c.open).toStdString(), c.want.toStdString()) << c.window;
    EXPECT_TRUE(QFile::exists(dir.filePath("keep.bmp"))) << "the delete question was cancelled";
    EXPECT_TRUE(form->isVisible()) << "the exit question was cancelled";
}

} // namespace
