// Start-up and shut-down, the settings and the languages as the main window applies them.
#include "app/main_window.h"
#include "app/window_placement.h"

#include "about/about_dialog.h"
#include "app/screen_profile.h"
#include "colour/colour_transform.h"
#include "core/convert.h"
#include "core/file_path.h"
#include "core/main_thread.h"
#include "core/work_pool.h"
#include "services/message_boxes.h"
#include "settings/settings_dialog.h"
#include "slideshow/slideshow.h"
#include "viewing/viewing_controller.h"
#include "widgets/file_panel.h"
#include "widgets/picture_view.h"

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QWindow>

namespace orbelin {

using settings::Group;
using settings::Settings;

namespace {
const QString kBadInterval = QString::fromUtf8("Časovni interval ni pravilen!");

std::optional<std::pair<settings::ColourSource, QString>>& colourOverride() {
    static std::optional<std::pair<settings::ColourSource, QString>> chosen;
    return chosen;
}
} // namespace

// ---- start-up and shut-down ----

void MainWindow::onFirstShow() {
    if (arguments_.isEmpty()) return;
    const QString& named = arguments_.first();
    if (isRegularFile(named)) {
        useStartFolder_ = false;
        viewing_->openFile(named);
        return;
    }
    // A folder, as other viewers take one: listed, and its first picture shown.
    if (!isEnterableFolder(named)) return;
    useStartFolder_ = false;
    if (viewing_->enterFolder(named) && fileList_->count() > 0) viewing_->openEntry(0);
}

void MainWindow::applyStoredSettings() {
    restorePlacement();
    loadProgress_->hide();
    messages_ = localisation::MessageTexts::builtIn();
    loadSettings();
    applyColour();
    // The profile follows the window to the screen it is on.
    if (QWindow* window = windowHandle())
        connect(window, &QWindow::screenChanged, this, [this] { applyColour(); });
    applyLanguage();
    enterStartFolder();
    applyStoredInterval();
    fileList_->setFocus();
}

// ---- colour ----

void MainWindow::OverrideColourSource(settings::ColourSource source, const QString& file) {
    colourOverride() = {source, file};
}

void MainWindow::applyColour() {
    const Settings& value = settings_->value();
    const auto [source, file] =
        colourOverride().value_or(std::pair{value.colourSource, value.colourProfileFile});
    switch (source) {
    case settings::ColourSource::Off:
        useDisplayProfile(false, {}, {});
        return;
    case settings::ColourSource::Screen: {
        const int index = std::max(0, int(QGuiApplication::screens().indexOf(screen())));
        useDisplayProfile(true, screenProfile_ ? screenProfile_->Profile(index) : QByteArray(),
                          QString::fromLatin1(ScreenProfileProperty(index)));
        return;
    }
    case settings::ColourSource::File:
        break;
    }
    // Read on the pool: the main thread never waits for a disk.
    QPointer<MainWindow> self(this);
    workpool::Run([self, path = file] {
        QFile profile(path);
        QByteArray bytes;
        if (profile.open(QIODevice::ReadOnly))
            bytes = profile.read(qint64(colour::kMaxProfileBytes) + 1);
        const bool unreadable = bytes.isEmpty();
        mainthread::Post([self, bytes, path, unreadable] {
            if (self) self->useDisplayProfile(true, bytes, path, unreadable);
        });
    });
}

void MainWindow::useDisplayProfile(bool on, const QByteArray& icc, const QString& from,
                                   bool unreadable) {
    const quint64 before = colour::DisplayGeneration();
    std::string why = colour::SetDisplay(on, icc);
    if (unreadable) why = "cannot be read";
    colourProblem_ =
        why.empty() ? QString() : from + QStringLiteral(": ") + QString::fromStdString(why);
    // Converted again for the new profile when next drawn.
    if (colour::DisplayGeneration() != before) {
        pictureView_->update();
        pcxView_->update();
    }
}

void MainWindow::restorePlacement() {
    settings_->load();
    const Settings& value = settings_->value();
    wantedPanelWidth_ = value.panelWidth;
    layoutWidgets();
    if (value.maximised) {
        setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    const WindowBounds placed =
        placeOnScreens({value.left, value.top, value.width, value.height}, availableScreenAreas());
    // The stored bounds are the outer ones, frame included.
    const QSize frameExtra = frameGeometry().size() - size();
    move(placed.left, placed.top);
    resize(width(), std::max(1, placed.height - frameExtra.height()));
    resize(std::max(1, placed.width - frameExtra.width()), height());
}

void MainWindow::storePlacement() {
    Settings value = settings_->value();
    // In full screen, the window as it will be again when full screen ends.
    value.maximised =
        beforeFullScreen_ ? bool(beforeFullScreen_->states & Qt::WindowMaximized) : isMaximized();
    const QRect bounds = beforeFullScreen_ ? beforeFullScreen_->frame : frameGeometry();
    value.left = bounds.left();
    value.top = bounds.top();
    value.height = bounds.height();
    value.width = bounds.width();
    value.panelWidth = wantedPanelWidth_;
    settings_->save(value, Group::Placement);
}

// The stored values go to the marks and the dialog; a first start stores the defaults and
// shows the about dialog.
void MainWindow::loadSettings() {
    if (!settings_->value().firstStartRecorded) {
        settings_->saveValue(settings_->value(), QStringLiteral("prisoten"));
        restoreDefaultSettings();
        showAbout();
        return;
    }
    const Settings& value = settings_->value();
    action(Command::Fit)->setChecked(value.fit); // the mark alone: the picture is not refitted
    markLanguage(value.language);
    if (settingsDialog_) settingsDialog_->setSettings(value);
}

void MainWindow::enterStartFolder() {
    const Settings& value = settings_->value();
    if (!useStartFolder_ || !value.useStartFolder) return;
    if (viewing_->enterFolder(value.startFolder)) return;
    Settings off = value;
    off.useStartFolder = false;
    settings_->setValue(off);
    if (settingsDialog_) settingsDialog_->setSettings(off);
    settings_->saveValue(off, QStringLiteral("shrani dir"));
}

void MainWindow::applyStoredInterval() {
    const QString text = settings_->value().interval;
    const std::optional<int> ms = slideshow::millisecondsOf(text);
    if (!ms) {
        // A number the timer cannot take is reported as the settings dialog reports it.
        if (TryStrToInt(text)) throw ConversionError(kBadInterval.toStdString());
        throw ConversionError("'" + text.toStdString() + "' is not a valid integer value");
    }
    slideshow_->setInterval(*ms);
}

// A slideshow with no interval would be on and never step: it is refused as the dialog
// refuses an interval it cannot take, and its mark stays clear.
void MainWindow::toggleSlideshow() {
    if (!slideshow_->isOn() && slideshow_->interval() == 0) {
        boxes_->show(this, kBadInterval, kApplicationTitle, MsgButtons::OK, MsgIcon::None);
        return;
    }
    slideshow_->toggle();
}

// ---- the settings dialog ----

void MainWindow::openSettings() {
    SettingsDialog& dialog = settingsDialog();
    for (;;) {
        slideshow_->pause(); // while the dialog is open; the mark stays
        Settings shown = settings_->value();
        shown.interval = slideshow::secondsText(slideshow_->interval());
        shown.fit = action(Command::Fit)->isChecked();
        dialog.setSettings(shown);
        dialog.prepareToShow();
        showModal(dialog);
        // However the dialog closed, its values are taken and its interval applies.
        settings_->setValue(dialog.settings());
        if (const std::optional<int> ms = slideshow::millisecondsOf(settings_->value().interval)) {
            slideshow_->setInterval(*ms);
            return;
        }
        boxes_->show(this, kBadInterval, kApplicationTitle, MsgButtons::OK, MsgIcon::None);
    }
}

// OK, before the dialog has returned: the slideshow goes on, the start folder is stored.
void MainWindow::acceptSettings() {
    slideshow_->resume();
    const Settings value = settingsDialog_->settings();
    settings_->saveValue(value, QStringLiteral("dir"));
    settings_->saveValue(value, QStringLiteral("shrani dir"));
}

void MainWindow::saveSettings() {
    Settings value = settingsDialog_->settings();
    value.fit = action(Command::Fit)->isChecked();
    value.language = markedLanguage(); // none marked: the stored language stays
    settings_->save(value, Group::Options);
}

void MainWindow::restoreDefaultSettings() {
    settings_->restoreDefaults();
    const Settings& value = settings_->value();
    action(Command::Fit)->setChecked(value.fit);
    markLanguage(value.language);
    if (settingsDialog_) settingsDialog_->setSettings(value);
}

// ---- languages ----

// The choice is stored first, so it is kept even when its file is missing.
void MainWindow::chooseLanguage(int index) {
    Settings value = settings_->value();
    value.language = index;
    settings_->saveValue(value, QStringLiteral("jezik"));
    applyLanguage();
}

int MainWindow::markedLanguage() const {
    for (std::size_t i = 0; i < languageActions_.size(); ++i)
        if (languageActions_[i]->isChecked()) return int(i);
    return -1;
}

void MainWindow::markLanguage(int index) {
    // A number that names no item leaves the mark where it is.
    if (index >= 0 && index < int(languageActions_.size()))
        languageActions_[std::size_t(index)]->setChecked(true);
}

void MainWindow::applyLanguage() {
    const int index = settings_->value().language;
    markLanguage(index);
    // With no file name the path names the folder itself, which cannot be read.
    const auto file =
        localisation::LanguageFile::load(programFolder_ + localisation::languageFileName(index));
    if (!file) {
        boxes_->show(this, localisation::kLanguageNotFound, kApplicationTitle, MsgButtons::OK,
                     MsgIcon::None);
        return;
    }
    languageFile_ = *file;
    languageLoaded_ = true;
    messages_.takeFrom(*file);
    applyFilter(localisation::buildFilter(*file));
    retranslate(*file);
    // A dialog not built yet takes the captions when it is built.
    if (aboutDialog_) aboutDialog_->retranslate(*file);
    if (settingsDialog_) settingsDialog_->retranslate(*file);
}

// An unchanged filter (letter case aside) leaves the list alone; a new one is refilled,
// its first entry chosen and that entry's mask given to the file list. The file list reads
// its folder again only when its mask really changes, so a picture chosen before (the
// command line's, at start-up) stays selected.
void MainWindow::applyFilter(const QString& filter) {
    if (typeFilter_->filter().compare(filter, Qt::CaseInsensitive) == 0) return;
    typeFilter_->setFilter(filter);
    typeFilter_->setCurrentIndex(0);
    if (fileList_->nameMask() != typeFilter_->nameMask())
        fileList_->setNameMask(typeFilter_->nameMask());
}

} // namespace orbelin
