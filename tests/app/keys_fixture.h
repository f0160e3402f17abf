#pragma once
// The main window started as the program starts it, over real files in a temporary folder,
// a real settings file and a real trash in a private data home; only message boxes and the
// print dialog are scripted.

#include "app/main_window.h"
#include "app/program_folder.h"
#include "slideshow/slideshow.h"
#include "support/scripted_boxes.h"
#include "support/stored_settings.h"
#include "support/test_files.h"
#include "support/window_parts.h"
#include "viewing/viewing_controller.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace orbelin::testing {

// An 8-bit one-plane PCX of one colour (palette entry 1, red), each row in runs of at most
// 63 pixels.
inline QByteArray redPcx(int w, int h) {
    const int line = w + (w & 1); // bytes per line, even
    QByteArray header(128, '\0');
    auto put16 = [&](int at, int v) {
        header[at] = char(v & 0xFF);
        header[at + 1] = char(v >> 8);
    };
    header[0] = 10; // maker
    header[1] = 5;  // version
    header[2] = 1;  // run-length encoded
    header[3] = 8;  // bits per pixel
    put16(8, w - 1);
    put16(10, h - 1);
    put16(12, 72);
    put16(14, 72);
    header[65] = 1; // planes
    put16(66, line);
    put16(68, 1);
    QByteArray data = header;
    for (int y = 0; y < h; ++y) {
        for (int left = line; left > 0; left -= 63) {
            data += char(0xC0 | std::min(left, 63));
            data += char(1);
        }
    }
    data += char(12); // the palette follows
    QByteArray palette(768, '\0');
    palette[3] = char(255);
    return data + palette;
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

    void start() {
        form = std::make_unique<MainWindow>(QStringList{}, &boxes, programFolder());
        ui = WindowParts(*form);
        ui.folderList->setDirectory(dir.path());
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        ASSERT_TRUE(form->activated());
        QApplication::processEvents();
        form->resize(632 + 120, 455 + 24); // the designed picture area
        QApplication::processEvents();
        ASSERT_EQ(ui.pictureArea->size(), QSize(632, 455));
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
