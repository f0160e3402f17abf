#pragma once
// The main window started as the program starts it, over real files in a temporary folder,
// a real settings file and a real trash in a private data home; only message boxes and the
// print dialog are scripted.

#include "app/main_window.h"
#include "app/program_folder.h"
#include "slideshow/slideshow.h"
#include "support/picture_recipes.h"
#include "support/scripted_boxes.h"
#include "support/stored_settings.h"
#include "support/test_files.h"
#include "support/window_parts.h"
#include "viewing/viewing_controller.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace orbelin::testing {

// An 8-bit one-plane PCX in pure red.
inline QByteArray redPcx(int w, int h) {
    return onePlanePcx(w, h, Qt::red);
}

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(home.isValid());
        // A data home of its own, so every test starts without a trash folder.
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
        clearStore();
        storeReturningUser(); // no first-start about dialog
        // A normal window, not the maximised one of a first start.
        store("windowstate", "0");
        store("left", "5");
        store("top", "57");
        store("height", "511");
        store("width", "760");
        RegisterBuiltinFormats();
    }
    void TearDown() override {
        form.reset();
        clearStore();
    }

    // A one-colour BMP picture in the folder (or in another one).
    QString makePicture(const QString& name, int w, int h, QColor colour = Qt::darkCyan,
                        const QString& folder = {}) {
        return writePicture(folder.isEmpty() ? dir.path() : folder, name, w, h, colour);
    }

    QString makeFile(const QString& name, const QByteArray& bytes) {
        return writeFile(dir.path(), name, bytes);
    }

    // Starts the window in the test's folder; `args` as the program's command line.
    void start(const QStringList& args = {}) {
        form = std::make_unique<MainWindow>(args, &boxes, programFolder());
        ui = WindowParts(*form);
        ui.folderList->setDirectory(dir.path());
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        ASSERT_TRUE(form->startedUp());
        QApplication::processEvents();
        form->resize(632 + 120, 455 + 24); // the designed picture area
        QApplication::processEvents();
        ASSERT_EQ(ui.pictureArea->size(), QSize(632, 455));
    }

    // Drags the items over the widget (the window by default) and drops them there, as Qt's
    // drag and drop delivers them, then lets the window open them; false when the drag is
    // refused.
    bool drop(const QList<QUrl>& items, QWidget* over = nullptr) {
        QWidget* target = over ? over : form.get();
        QMimeData mime;
        mime.setUrls(items);
        const QPoint at(5, 5);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(target, &dropped);
        QApplication::processEvents();
        return true;
    }

    // Clicks the entry, as the user does; it opens the file.
    void clickInList(const QString& name) {
        const auto items = ui.fileList->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << qPrintable(name);
        const QRect r = ui.fileList->visualItemRect(items.first());
        QTest::mouseClick(ui.fileList->viewport(), Qt::LeftButton, {}, r.center());
    }

    QStringList listed() const {
        QStringList names;
        for (int i = 0; i < ui.fileList->count(); ++i)
            names << ui.fileList->item(i)->text();
        return names;
    }

    QRect imageRect() const { return ui.pictureView->geometry(); }

    QTemporaryDir dir;
    QTemporaryDir home;
    ScriptedBoxes boxes;
    std::unique_ptr<MainWindow> form;
    WindowParts ui;
};

} // namespace orbelin::testing
