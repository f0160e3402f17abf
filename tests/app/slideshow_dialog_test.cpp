// The settings dialog's steps and the slideshow on the running window: real file list,
// real settings file; the dialog's modal loop is scripted and the timer fired by hand.
#include "window_fixture.h"

#include "slideshow/slideshow.h"

#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QImage>
#include <QTemporaryDir>

using namespace orbelin;
using namespace orbelin::testing;

namespace {

class SlideshowDialog : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        storeReturningUser();
        store("windowstate", "0");
        RegisterBuiltinFormats();
    }

    // Three small pictures a.bmp, b.bmp, c.bmp in a folder of their own.
    void startInFolder(int files = 3) {
        for (int i = 0; i < files; ++i) {
            QImage img(8 + i, 8, QImage::Format_RGB32);
            img.fill(Qt::gray);
            ASSERT_TRUE(img.save(dir.filePath(QString(QChar('a' + i)) + ".bmp"), "BMP"));
        }
        start();
        ui.folderList->setDirectory(dir.path());
        ASSERT_EQ(ui.fileList->count(), files);
    }

    // The dialog's modal loop: the script edits the fields and closes it one way or another.
    void scriptDialog(std::function<int(SettingsDialogParts&)> script) {
        boxes.onDialog = [script](QDialog& d) {
            auto* dialog = qobject_cast<SettingsDialog*>(&d);
            if (!dialog) return int(QDialog::Accepted);
            SettingsDialogParts parts(*dialog);
            return script(parts);
        };
    }
    static int pressOK(SettingsDialogParts& f) {
        f.okButton->click();
        return QDialog::Accepted;
    }

    QString selected() const { return QFileInfo(ui.fileList->fileName()).fileName(); }

    QTemporaryDir dir;
};

TEST_F(SlideshowDialog, OpeningShowsTheIntervalInSeconds) {
    start();
    QString shown;
    scriptDialog([&](SettingsDialogParts& f) {
        shown = f.intervalEdit->text();
        return pressOK(f);
    });
    ui.settingsAction->trigger();
    EXPECT_EQ(shown, "3");
    EXPECT_EQ(form->slideshow().interval(), 3000);
}

TEST_F(SlideshowDialog, OkAppliesTheIntervalAndResumesOnlyARunningSlideshow) {
    start();
    scriptDialog([](SettingsDialogParts& f) {
        f.intervalEdit->setText("5");
        return pressOK(f);
    });
    ui.settingsAction->trigger();
    EXPECT_EQ(form->slideshow().interval(), 5000);
    EXPECT_FALSE(form->slideshow().isTicking());

    ui.slideshowAction->trigger(); // slideshow on
    ASSERT_TRUE(form->slideshow().isTicking());
    bool pausedWhileOpen = true;
    scriptDialog([&](SettingsDialogParts& f) {
        pausedWhileOpen = !form->slideshow().isTicking() && ui.slideshowAction->isChecked();
        return pressOK(f);
    });
    ui.settingsAction->trigger();
    EXPECT_TRUE(pausedWhileOpen);
    EXPECT_TRUE(form->slideshow().isTicking());
    EXPECT_EQ(stored("shrani dir"), "ne"); // OK stores the start folder and its option
    EXPECT_NE(stored("dir"), "<missing>");
}

TEST_F(SlideshowDialog, BadIntervalsGiveTheMessageAndTheDialogAgain) {
    start();
    const struct {
        const char* text;
        int wantMs;
        int showings;
    } cases[] = {
        {"abc", 3000, 2}, {"12x", 3000, 2},     {"99999999999", 3000, 2},
        {"-1", 3000, 2},  {"2147484", 3000, 2}, {" +12", 12000, 1},
        {"$A", 10000, 1}, {"0", 0, 1},          {"2147483", 2147483000, 1},
    };
    for (const auto& c : cases) {
        form->slideshow().setInterval(3000);
        boxes.shown.clear();
        QStringList fieldAtShowing;
        scriptDialog([&](SettingsDialogParts& f) {
            fieldAtShowing << f.intervalEdit->text();
            // The first showing gets the case's text; any later one just OK.
            if (fieldAtShowing.size() == 1) f.intervalEdit->setText(QString::fromLatin1(c.text));
            return pressOK(f);
        });
        ui.settingsAction->trigger();
        EXPECT_EQ(form->slideshow().interval(), c.wantMs) << c.text;
        EXPECT_EQ(fieldAtShowing.size(), c.showings) << c.text;
        if (c.showings == 2) {
            EXPECT_EQ(boxes.texts(),
                      QStringList{QString::fromUtf8("Časovni interval ni pravilen!")})
                << c.text;
            EXPECT_EQ(fieldAtShowing.value(1), "3") << "the old interval again, for " << c.text;
        }
    }
}

// An interval of 0 would leave a slideshow on that never steps: starting one is refused with
// the interval message, from the menu and by its key alike, and its mark stays clear.
TEST_F(SlideshowDialog, AnIntervalOfNoSecondsRefusesToStart) {
    startInFolder();
    const QString badInterval = QString::fromUtf8("Časovni interval ni pravilen!");
    scriptDialog([](SettingsDialogParts& f) {
        f.intervalEdit->setText("0");
        return pressOK(f);
    });
    ui.settingsAction->trigger();
    ASSERT_EQ(form->slideshow().interval(), 0);
    const struct {
        const char* what;
        std::function<void()> start;
    } ways[] = {
        {"the menu", [&] { ui.slideshowAction->trigger(); }},
        {"Alt+S in the list", [&] { QTest::keyClick(ui.fileList, Qt::Key_S, Qt::AltModifier); }},
    };
    for (const auto& way : ways) {
        boxes.shown.clear();
        way.start();
        EXPECT_EQ(boxes.texts(), QStringList{badInterval}) << way.what;
        EXPECT_FALSE(form->slideshow().isOn()) << way.what;
        EXPECT_FALSE(form->slideshow().isTicking()) << way.what;
        EXPECT_FALSE(ui.slideshowAction->isChecked()) << way.what;
    }
    EXPECT_EQ(current().interval, "0") << "the value taken from the dialog stays";
    // With an interval it starts.
    scriptDialog([](SettingsDialogParts& f) {
        f.intervalEdit->setText("2");
        return pressOK(f);
    });
    ui.settingsAction->trigger();
    boxes.shown.clear();
    ui.slideshowAction->trigger();
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_TRUE(form->slideshow().isTicking());
    EXPECT_TRUE(ui.slideshowAction->isChecked());
}

TEST_F(SlideshowDialog, TheCloseBoxSkipsOksStepsButTheIntervalApplies) {
    start();
    ui.slideshowAction->trigger();
    scriptDialog([](SettingsDialogParts& f) {
        f.intervalEdit->setText("7");
        f.useStartFolderCheck->setChecked(true);
        return int(QDialog::Rejected); // the title bar's close box
    });
    ui.settingsAction->trigger();
    EXPECT_EQ(form->slideshow().interval(), 7000);
    EXPECT_FALSE(form->slideshow().isTicking());  // stays stopped ...
    EXPECT_TRUE(ui.slideshowAction->isChecked()); // ... with its mark on
    EXPECT_EQ(stored("dir"), "<missing>");
    EXPECT_EQ(stored("shrani dir"), "ne");
}

// OK stores the start folder while the dialog's own button is being clicked: a store that
// cannot be written is reported there, and the dialog's values still apply once it closes.
TEST_F(SlideshowDialog, OkWhoseFolderCannotBeStoredReportsItAndTheIntervalStillApplies) {
    start();
    ui.slideshowAction->trigger();
    const QString file = storeFile().fileName();
    scriptDialog([&](SettingsDialogParts& f) {
        f.intervalEdit->setText("7");
        // The settings file's place taken by a folder: nothing can be written there.
        QFile::remove(file);
        EXPECT_TRUE(QDir().mkpath(file));
        return pressOK(f);
    });
    ui.settingsAction->trigger();
    QDir(file).removeRecursively();
    ASSERT_EQ(boxes.shown.size(), 1) << qPrintable(boxes.texts().join('\n'));
    EXPECT_TRUE(boxes.shown[0].text.contains("'dir'")) << qPrintable(boxes.shown[0].text);
    EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Error);
    EXPECT_EQ(form->slideshow().interval(), 7000);
    EXPECT_TRUE(form->slideshow().isTicking()) << "the slideshow went on before the store";
}

TEST_F(SlideshowDialog, FitBoxActsWhenTheFocusLeavesIt) {
    start();
    ui.fitAction->setChecked(false);
    // The box acts when it loses the keyboard focus (tabbing on), not when it is clicked.
    auto leave = [](QWidget* w) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(w, &out);
    };
    scriptDialog([&](SettingsDialogParts& f) {
        leave(f.fitCheck); // tabbing through without a change
        EXPECT_FALSE(ui.fitAction->isChecked());
        f.fitCheck->setChecked(true);
        EXPECT_FALSE(ui.fitAction->isChecked()); // not at the click
        leave(f.fitCheck);
        EXPECT_TRUE(ui.fitAction->isChecked()); // at leaving
        return pressOK(f);
    });
    ui.settingsAction->trigger();
    EXPECT_TRUE(ui.fitAction->isChecked());
}

TEST_F(SlideshowDialog, DefaultsSwitchToEnglishAtOnceAndTheTimerTakesThemAtClose) {
    storeReturningUser("0");
    store("slideshow", "9");
    start();
    ASSERT_EQ(form->slideshow().interval(), 9000);
    int timerWhileOpen = 0;
    scriptDialog([&](SettingsDialogParts& f) {
        f.defaultsButton->click();
        EXPECT_EQ(f.intervalEdit->text(), "3");
        EXPECT_FALSE(f.fitCheck->isChecked());
        EXPECT_TRUE(ui.englishAction->isChecked());
        EXPECT_EQ(form->messages().text("11"), "Exit the program?") << "English is loaded";
        timerWhileOpen = form->slideshow().interval();
        return pressOK(f);
    });
    ui.settingsAction->trigger();
    EXPECT_EQ(timerWhileOpen, 9000);
    EXPECT_EQ(form->slideshow().interval(), 3000);
    EXPECT_EQ(stored("jezik"), "1");
}

TEST_F(SlideshowDialog, StartFolderFieldIsFilledAndGreyedWithTheOptionOff) {
    start();
    scriptDialog([this](SettingsDialogParts& f) {
        EXPECT_FALSE(f.startFolderEdit->isEnabled());
        EXPECT_TRUE(f.startFolderEdit->text().endsWith('/'));
        // The user's pictures or home folder, not the program's.
        EXPECT_EQ(f.startFolderEdit->text(), defaultStartFolder());
        EXPECT_NE(f.startFolderEdit->text(), programFolder);
        f.useStartFolderCheck->setChecked(true);
        EXPECT_TRUE(f.startFolderEdit->isEnabled());
        return pressOK(f);
    });
    ui.settingsAction->trigger();
    EXPECT_EQ(stored("shrani dir"), "ja");
}

TEST_F(SlideshowDialog, StartFolderIsEnteredAtStartOrSwitchedOff) {
    store("shrani dir", "ja");
    store("dir", dir.path());
    start();
    EXPECT_EQ(QDir(ui.folderList->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
    form.reset();

    store("dir", dir.filePath("gone"));
    start();
    EXPECT_EQ(boxes.texts(), QStringList{"Direktorij " + dir.filePath("gone") + " ne obstaja!"});
    EXPECT_FALSE(current().useStartFolder);
    EXPECT_FALSE(ui.settings.useStartFolderCheck->isChecked());
    EXPECT_EQ(stored("shrani dir"), "ne");
}

TEST_F(SlideshowDialog, StartFolderMessageIsInTheChosenLanguage) {
    // The language file is read before the start folder is entered.
    storeReturningUser("1");
    store("shrani dir", "ja");
    store("dir", dir.filePath("gone"));
    start();
    EXPECT_EQ(boxes.texts(),
              QStringList{"The folder " + dir.filePath("gone") + " does not exist!"});
}

TEST_F(SlideshowDialog, TimerIntervalComesFromTheStoredField) {
    const QString badInterval = QString::fromUtf8("Časovni interval ni pravilen!");
    struct Case {
        const char* stored;
        int interval;
        QStringList messages;
    } cases[] = {
        {"4", 4000, {}},
        {"0", 0, {}},
        {"abc", 3000, {"'abc' is not a valid integer value"}},
        // Numbers the timer cannot take: refused with the dialog's own message.
        {"-5", 3000, {badInterval}},
        {"2147484", 3000, {badInterval}},
    };
    for (const Case& c : cases) {
        boxes.shown.clear();
        store("slideshow", c.stored);
        start();
        EXPECT_EQ(form->slideshow().interval(), c.interval) << c.stored;
        EXPECT_EQ(boxes.texts(), c.messages) << c.stored;
        // The last start-up step, the focus to the file list, follows only a good interval.
        EXPECT_EQ(QApplication::focusWidget() == ui.fileList, c.messages.isEmpty()) << c.stored;
        form.reset();
    }
}

TEST_F(SlideshowDialog, OpenWithEntriesButNoSelectionTriesTheEmptyName) {
    startInFolder();
    ui.fileList->setItemIndex(-1);
    form->viewing().openSelectedFile();
    EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8("Tega formata pa ne poznam!!")});
    EXPECT_EQ(form->viewing().currentFileName(), "");
}

TEST_F(SlideshowDialog, TicksStepThroughTheListByDirection) {
    startInFolder();
    const struct {
        const char* name;
        int direction;
        int from;
        const char* want;
    } cases[] = {
        {"forward wraps", slideshow::Forward, 2, "a.bmp"},
        {"forward steps", slideshow::Forward, 0, "b.bmp"},
        {"forward from no selection", slideshow::Forward, -1, "a.bmp"},
        {"backward wraps", slideshow::Backward, 0, "c.bmp"},
        {"backward from no selection", slideshow::Backward, -1, "c.bmp"},
    };
    for (const auto& c : cases) {
        form->slideshow().setDirection(c.direction);
        ui.fileList->setItemIndex(c.from);
        form->slideshow().step();
        EXPECT_EQ(selected(), c.want) << c.name;
        EXPECT_EQ(form->viewing().currentFileName(), ui.fileList->fileName())
            << c.name << ": opened";
    }
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('|'));
}

TEST_F(SlideshowDialog, RandomIndexComesFromTheTimeOfDay) {
    startInFolder();
    form->slideshow().setDirection(slideshow::Random);
    form->slideshow().setClock([] { return QTime(0, 0, 1, 0); }); // seed 1000 draws 3 of 10 ...
    ui.fileList->setItemIndex(0);
    form->slideshow().step();
    // ... and floor(1631826825 x 3 / 2^32) = 1 of 3.
    EXPECT_EQ(selected(), "b.bmp");
    form->slideshow().step(); // the same time again may give the same file
    EXPECT_EQ(selected(), "b.bmp");
}

TEST_F(SlideshowDialog, NothingHappensForAnEmptyListOrNoDirection) {
    start();
    ui.folderList->setDirectory(dir.path());
    ASSERT_EQ(ui.fileList->count(), 0);
    form->slideshow().step();
    EXPECT_TRUE(boxes.shown.isEmpty());
    form.reset();

    startInFolder();
    ui.slideshowAction->trigger();
    form->slideshow().setDirection(-1);
    ui.fileList->setItemIndex(1);
    form->slideshow().step();
    EXPECT_EQ(selected(), "b.bmp");
    EXPECT_TRUE(ui.slideshowAction->isChecked());
}

TEST_F(SlideshowDialog, SlideshowCommandTogglesAndAChangedFolderKeepsItRunning) {
    startInFolder();
    QTest::keyClick(ui.pictureArea, Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(ui.slideshowAction->isChecked());
    EXPECT_TRUE(form->slideshow().isTicking());
    QTemporaryDir other;
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(other.filePath("z.bmp"), "BMP"));
    ui.folderList->setDirectory(other.path());
    form->slideshow().setDirection(slideshow::Forward);
    form->slideshow().step();
    EXPECT_EQ(selected(), "z.bmp");
    EXPECT_TRUE(form->slideshow().isTicking());
    QTest::keyClick(ui.pictureArea, Qt::Key_S, Qt::AltModifier); // from the picture area: stops
    EXPECT_FALSE(ui.slideshowAction->isChecked());
    EXPECT_FALSE(form->slideshow().isTicking());
}

// What the manual says of Alt+S: in the file list the Alt key's own press stops a running
// slideshow, so Alt+S there starts it again; from the other controls it stops it.
TEST_F(SlideshowDialog, AltSInTheFileListRestartsTheSlideshowElsewhereItStops) {
    startInFolder();
    struct Case {
        QWidget* focus;
        bool runsAfter;
    } const cases[] = {{ui.fileList, true},
                       {ui.folderList, false},
                       {ui.driveSelector, false},
                       {ui.typeFilter, false}};
    for (const Case& c : cases) {
        form->slideshow().setOn(true);
        QTest::keyPress(c.focus, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyClick(c.focus, Qt::Key_S, Qt::AltModifier);
        QTest::keyRelease(c.focus, Qt::Key_Alt);
        EXPECT_EQ(form->slideshow().isTicking(), c.runsAfter) << qPrintable(c.focus->objectName());
        EXPECT_EQ(ui.slideshowAction->isChecked(), c.runsAfter);
    }
}

TEST_F(SlideshowDialog, TicksWhileAFailingFilesMessageIsOpenAreDropped) {
    startInFolder(2);
    QFile bad(dir.filePath("b.bmp"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bad.write("BMjunk");
    bad.close();
    form->slideshow().setDirection(slideshow::Forward);
    ui.fileList->setItemIndex(0);
    // A tick arrives while the failing file's message box is open.
    boxes.onShow = [this] {
        boxes.onShow = nullptr;
        form->slideshow().step();
    };
    form->slideshow().step(); // opens b.bmp, which fails: message "10"
    EXPECT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(selected(), "b.bmp");
}

} // namespace
