// The settings dialog's steps and the slideshow on the running window: real file list,
// real settings file; the dialog's modal loop is scripted and the timer fired by hand.
#include "window_fixture.h"

#include "slideshow/slideshow.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

using namespace orbelin;
using namespace orbelin::testing;

namespace {

class SlideshowDialog : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        StoreReturningUser();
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
        form->DirectoryListBox1->SetDirectory(dir.path());
        ASSERT_EQ(form->FileListBox1->Count(), files);
    }

    // The dialog's modal loop: the script edits the fields and closes it one way or another.
    void scriptDialog(std::function<int(SettingsDialog&)> script) {
        boxes.onDialog = [script](QDialog& d) {
            auto* f4 = qobject_cast<SettingsDialog*>(&d);
            return f4 ? script(*f4) : int(QDialog::Accepted);
        };
    }
    static int pressOK(SettingsDialog& f) {
        f.Button1->click();
        return QDialog::Accepted;
    }

    QString selected() const { return QFileInfo(form->FileListBox1->FileName()).fileName(); }

    QTemporaryDir dir;
};

TEST_F(SlideshowDialog, OpeningShowsTheIntervalInSeconds) {
    start();
    QString shown;
    scriptDialog([&](SettingsDialog& f) {
        shown = f.Edit1->text();
        return pressOK(f);
    });
    form->meni3Click();
    EXPECT_EQ(shown, "3");
    EXPECT_EQ(form->Timer1->Interval(), 3000);
}

TEST_F(SlideshowDialog, OkAppliesTheIntervalAndResumesOnlyARunningSlideshow) {
    start();
    scriptDialog([](SettingsDialog& f) {
        f.Edit1->setText("5");
        return pressOK(f);
    });
    form->meni3Click();
    EXPECT_EQ(form->Timer1->Interval(), 5000);
    EXPECT_FALSE(form->Timer1->Enabled());

    form->meni2Click(); // slideshow on
    ASSERT_TRUE(form->Timer1->Enabled());
    bool pausedWhileOpen = true;
    scriptDialog([&](SettingsDialog& f) {
        pausedWhileOpen = !form->Timer1->Enabled() && form->meni2->isChecked();
        return pressOK(f);
    });
    form->meni3Click();
    EXPECT_TRUE(pausedWhileOpen);
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_EQ(stored("shrani dir"), "ne"); // OK stores the start folder and its option
    EXPECT_NE(stored("dir"), "<missing>");
}

TEST_F(SlideshowDialog, BadIntervalsGiveTheMessageAndTheDialogAgain) {
    start();
    const struct { const char* text; int wantMs; int showings; } cases[] = {
        {"abc", 3000, 2}, {"12x", 3000, 2}, {"99999999999", 3000, 2}, {"-1", 3000, 2},
        {"2147484", 3000, 2}, {" +12", 12000, 1}, {"$A", 10000, 1}, {"0", 0, 1},
        {"2147483", 2147483000, 1},
    };
    for (const auto& c : cases) {
        form->Timer1->SetInterval(3000);
        boxes.shown.clear();
        QStringList fieldAtShowing;
        scriptDialog([&](SettingsDialog& f) {
            fieldAtShowing << f.Edit1->text();
            // The first showing gets the case's text; any later one just OK.
            if (fieldAtShowing.size() == 1) f.Edit1->setText(QString::fromLatin1(c.text));
            return pressOK(f);
        });
        form->meni3Click();
        EXPECT_EQ(form->Timer1->Interval(), c.wantMs) << c.text;
        EXPECT_EQ(fieldAtShowing.size(), c.showings) << c.text;
        if (c.showings == 2) {
            EXPECT_EQ(boxes.texts(), QStringList{QString::fromUtf8("Časovni interval ni pravilen!")})
                << c.text;
            EXPECT_EQ(fieldAtShowing.value(1), "3") << "the old interval again, for " << c.text;
        }
    }
}

TEST_F(SlideshowDialog, TheCloseBoxSkipsOksStepsButTheIntervalApplies) {
    start();
    form->meni2Click();
    scriptDialog([](SettingsDialog& f) {
        f.Edit1->setText("7");
        f.CheckBox2->setChecked(true);
        return int(QDialog::Rejected); // the title bar's close box
    });
    form->meni3Click();
    EXPECT_EQ(form->Timer1->Interval(), 7000);
    EXPECT_FALSE(form->Timer1->Enabled()); // stays stopped ...
    EXPECT_TRUE(form->meni2->isChecked()); // ... with its mark on
    EXPECT_EQ(stored("dir"), "<missing>");
    EXPECT_EQ(stored("shrani dir"), "ne");
}

TEST_F(SlideshowDialog, FitBoxActsWhenTheFocusLeavesIt) {
    start();
    form->meni1->setChecked(false);
    // The box acts when it loses the keyboard focus (tabbing on), not when it is clicked.
    auto leave = [](QWidget* w) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(w, &out);
    };
    scriptDialog([&](SettingsDialog& f) {
        leave(f.CheckBox1); // tabbing through without a change
        EXPECT_FALSE(form->meni1->isChecked());
        f.CheckBox1->setChecked(true);
        EXPECT_FALSE(form->meni1->isChecked()); // not at the click
        leave(f.CheckBox1);
        EXPECT_TRUE(form->meni1->isChecked()); // at leaving
        return pressOK(f);
    });
    form->meni3Click();
    EXPECT_TRUE(form->meni1->isChecked());
}

TEST_F(SlideshowDialog, DefaultsSwitchToEnglishAtOnceAndTheTimerTakesThemAtClose) {
    StoreReturningUser("0");
    store("slideshow", "9");
    start();
    ASSERT_EQ(form->Timer1->Interval(), 9000);
    int timerWhileOpen = 0;
    scriptDialog([&](SettingsDialog& f) {
        f.Button3->click();
        EXPECT_EQ(f.Edit1->text(), "3");
        EXPECT_FALSE(f.CheckBox1->isChecked());
        EXPECT_TRUE(form->UK->isChecked());
        timerWhileOpen = form->Timer1->Interval();
        return pressOK(f);
    });
    form->meni3Click();
    EXPECT_EQ(timerWhileOpen, 9000);
    EXPECT_EQ(form->Timer1->Interval(), 3000);
    EXPECT_EQ(stored("jezik"), "1");
}

TEST_F(SlideshowDialog, StartFolderFieldIsFilledAndGreyedWithTheOptionOff) {
    start();
    scriptDialog([](SettingsDialog& f) {
        EXPECT_FALSE(f.Edit2->isEnabled());
        EXPECT_TRUE(f.Edit2->text().endsWith('/'));
        f.CheckBox2->setChecked(true);
        EXPECT_TRUE(f.Edit2->isEnabled());
        return pressOK(f);
    });
    form->meni3Click();
    EXPECT_EQ(stored("shrani dir"), "ja");
}

TEST_F(SlideshowDialog, StartFolderIsEnteredAtStartOrSwitchedOff) {
    store("shrani dir", "ja");
    store("dir", dir.path());
    start();
    EXPECT_EQ(QDir(form->DirectoryListBox1->Directory()).canonicalPath(),
              QDir(dir.path()).canonicalPath());
    form.reset();

    store("dir", dir.filePath("gone"));
    start();
    EXPECT_EQ(boxes.texts(), QStringList{"Direktorij " + dir.filePath("gone") + " ne obstaja!"});
    EXPECT_FALSE(form->Form4->CheckBox2->isChecked());
    EXPECT_EQ(stored("shrani dir"), "ne");
}

TEST_F(SlideshowDialog, TimerIntervalComesFromTheStoredField) {
    store("slideshow", "4");
    start();
    EXPECT_EQ(form->Timer1->Interval(), 4000);
    form.reset();
    store("slideshow", "abc");
    start();
    EXPECT_EQ(form->Timer1->Interval(), 3000); // kept
    EXPECT_EQ(boxes.texts(), QStringList{"'abc' is not a valid integer value"});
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
        form->Form4->RadioGroup1->SetItemIndex(c.direction);
        form->FileListBox1->SetItemIndex(c.from);
        form->Timer1->Fire();
        EXPECT_EQ(selected(), c.want) << c.name;
        EXPECT_EQ(form->CurrentFileName, form->FileListBox1->FileName()) << c.name << ": opened";
    }
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(boxes.texts().join('|'));
}

TEST_F(SlideshowDialog, RandomIndexComesFromTheTimeOfDay) {
    startInFolder();
    form->Form4->RadioGroup1->SetItemIndex(slideshow::Random);
    form->UtcTimeOfDay = [] { return QTime(0, 0, 1, 0); }; // seed 1000 draws 3 of 10 ...
    form->FileListBox1->SetItemIndex(0);
    form->Timer1->Fire();
    // ... and floor(1631826825 x 3 / 2^32) = 1 of 3.
    EXPECT_EQ(selected(), "b.bmp");
    form->Timer1->Fire(); // the same time again may give the same file
    EXPECT_EQ(selected(), "b.bmp");
}

TEST_F(SlideshowDialog, NothingHappensForAnEmptyListOrNoDirection) {
    start();
    form->DirectoryListBox1->SetDirectory(dir.path());
    ASSERT_EQ(form->FileListBox1->Count(), 0);
    form->Timer1->Fire();
    EXPECT_TRUE(boxes.shown.isEmpty());
    form.reset();

    startInFolder();
    form->meni2Click();
    form->Form4->RadioGroup1->SetItemIndex(-1);
    form->FileListBox1->SetItemIndex(1);
    form->Timer1->Fire();
    EXPECT_EQ(selected(), "b.bmp");
    EXPECT_TRUE(form->meni2->isChecked());
}

TEST_F(SlideshowDialog, SlideshowCommandTogglesAndAChangedFolderKeepsItRunning) {
    startInFolder();
    QTest::keyClick(form->Panel2, Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(form->meni2->isChecked());
    EXPECT_TRUE(form->Timer1->Enabled());
    QTemporaryDir other;
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(other.filePath("z.bmp"), "BMP"));
    form->DirectoryListBox1->SetDirectory(other.path());
    form->Form4->RadioGroup1->SetItemIndex(slideshow::Forward);
    form->Timer1->Fire();
    EXPECT_EQ(selected(), "z.bmp");
    EXPECT_TRUE(form->Timer1->Enabled());
    QTest::keyClick(form->Panel2, Qt::Key_S, Qt::AltModifier); // from the picture area: stops
    EXPECT_FALSE(form->meni2->isChecked());
    EXPECT_FALSE(form->Timer1->Enabled());
}

TEST_F(SlideshowDialog, TicksWhileAFailingFilesMessageIsOpenAreDropped) {
    startInFolder(2);
    QFile bad(dir.filePath("b.bmp"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bad.write("BMjunk");
    bad.close();
    form->Form4->RadioGroup1->SetItemIndex(slideshow::Forward);
    form->FileListBox1->SetItemIndex(0);
    // A tick arrives while the failing file's message box is open.
    boxes.onShow = [this] {
        boxes.onShow = nullptr;
        form->Timer1->Fire();
    };
    form->Timer1->Fire(); // opens b.bmp, which fails: message "10"
    EXPECT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(selected(), "b.bmp");
}

} // namespace
