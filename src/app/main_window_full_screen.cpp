// Full screen and the view's keys outside the menu.
#include "app/main_window.h"

#include "core/file_path.h"
#include "saving/turn_saving.h"
#include "services/message_boxes.h"
#include "slideshow/slideshow.h"
#include "viewing/viewing_controller.h"
#include "widgets/file_panel.h"
#include "widgets/picture_view.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

namespace orbelin {

namespace {

// The PCX view's background in the window.
const QColor kSilver(0xC0, 0xC0, 0xC0);

} // namespace

bool MainWindow::runViewKey(const QKeyEvent& event) {
    const Key key = keyOf(event);
    if (KeyCombination{Key::F11}.matches(event)) {
        guarded([this] { toggleFullScreen(); });
        return true;
    }
    if (KeyCombination{Key::Digit0, false, true}.matches(event)) {
        guarded([this] { viewing_->fitToArea(); });
        return true;
    }
    if (KeyCombination{Key::Digit1, false, true}.matches(event)) {
        guarded([this] { viewing_->centreAtNaturalSize(); });
        return true;
    }
    if (KeyCombination{Key::O, false, true}.matches(event)) {
        guarded([this] { openWithDialog(); });
        return true;
    }
    // In the file and folder lists Ctrl+C copies the entry's name, as Qt's lists do.
    if (KeyCombination{Key::C, false, true}.matches(event) && focusWidget() != fileList_ &&
        focusWidget() != folderList_) {
        guarded([this] { copyPicture(); });
        return true;
    }
    if (KeyCombination{Key::C, false, true, true}.matches(event)) {
        guarded([this] { copyPicturePath(); });
        return true;
    }
    if (KeyCombination{Key::R, false, true}.matches(event)) {
        guarded([this] { viewing_->turnPicture(1); });
        return true;
    }
    if (KeyCombination{Key::R, false, true, true}.matches(event)) {
        guarded([this] { viewing_->turnPicture(-1); });
        return true;
    }
    if (KeyCombination{Key::S, false, true}.matches(event)) {
        guarded([this] { saveTurn(); });
        return true;
    }
    if (KeyCombination{Key::PageDown, false, true}.matches(event)) {
        guarded([this] { viewing_->stepPage(1); });
        return true;
    }
    if (KeyCombination{Key::PageUp, false, true}.matches(event)) {
        guarded([this] { viewing_->stepPage(-1); });
        return true;
    }
    if (!KeyCombination{key}.matches(event)) return false;
    if (!showsFullScreen()) {
        // The list has one column: Left and Right move nothing there, nor do Space and
        // Backspace, so they step through it as in full screen.
        const bool step =
            key == Key::Left || key == Key::Right || key == Key::Space || key == Key::Backspace;
        if (!step || !stepsThroughListHere(focusWidget())) return false;
        guarded([this, key] { stepThroughList(key); });
        return true;
    }
    switch (key) {
    case Key::Escape:
        guarded([this] { leaveFullScreen(); });
        return true;
    case Key::Left:
    case Key::Right:
    case Key::Space:
    case Key::Backspace:
    case Key::Home:
    case Key::End:
        guarded([this, key] { stepThroughList(key); });
        return true;
    default:
        return false;
    }
}

// Not in the folder list, where Backspace and the arrows are the user's to move by, nor in
// the drive and type lists, where Space opens the list.
bool MainWindow::stepsThroughListHere(const QWidget* focus) const {
    return !focus || focus == this || focus == fileList_ || focus == pictureArea_ ||
           pictureArea_->isAncestorOf(focus);
}

void MainWindow::openWithDialog() {
    QFileDialog dialog(this, QString(), fileList_->directory());
    dialog.setObjectName(QStringLiteral("openDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The file-type list's entries as the dialog's filters: its names carry their masks in
    // brackets, written with semicolons, which the dialog would take for one pattern.
    QStringList filters;
    for (int i = 0; i < typeFilter_->count(); ++i) {
        QString name = typeFilter_->itemText(i);
        const qsizetype bracket = name.indexOf(u'(');
        if (bracket > 0) name = name.left(bracket).trimmed();
        QString mask = typeFilter_->itemData(i).toString();
        mask.replace(u';', u' ');
        filters << name + QStringLiteral(" (") + mask + u')';
    }
    dialog.setNameFilters(filters);
    if (typeFilter_->currentIndex() >= 0)
        dialog.selectNameFilter(filters.value(typeFilter_->currentIndex()));
    if (showModal(dialog) != QDialog::Accepted) return;
    const QString file = dialog.selectedFiles().value(0);
    if (file.isEmpty()) return;
    slideshow_->setOn(false);
    if (viewing_->openFile(file)) fileList_->setFocus();
}

void MainWindow::copyPicture() {
    const QImage picture = viewing_->pictureInSight();
    if (!picture.isNull()) QGuiApplication::clipboard()->setImage(picture);
}

void MainWindow::copyPicturePath() {
    const QString file = viewing_->fileInSight();
    if (file.isEmpty()) return;
    // The path as text, and as a file address for file managers; a name that is not UTF-8
    // goes as its bytes in the address.
    auto* copied = new QMimeData;
    copied->setText(QDir::toNativeSeparators(displayFilePath(file)));
    copied->setUrls({QUrl::fromEncoded("file://" + filePathBytes(file).toPercentEncoding("/"))});
    QGuiApplication::clipboard()->setMimeData(copied);
}

void MainWindow::saveTurn() {
    const int turn = viewing_->turnOnView();
    const QString file = viewing_->fileInSight();
    if (file.isEmpty() || turn == 0) return;
    try {
        saving::saveTurn(file, turn, saving::PartialBlocks::Refuse);
    } catch (const saving::PartialBlocksError& e) {
        // Trimming loses pixels at the edges: only when the user says so.
        const QString question =
            QString::fromUtf8(e.what()) + QStringLiteral("\n\nSave it turned and trimmed?");
        if (boxes_->show(this, question, kApplicationTitle, MsgButtons::OKCancel,
                         MsgIcon::Question) != MsgResult::OK)
            return;
        saving::saveTurn(file, turn, saving::PartialBlocks::Trim);
    }
    // The file shows turned by itself now: opened again, upright.
    if (selectedInSight())
        viewing_->openSelectedFile();
    else
        viewing_->openFile(file);
}

void MainWindow::stepThroughList(Key key) {
    // As the same move in the file list: a key stops the slideshow, and only a change of the
    // selection opens a picture.
    slideshow_->setOn(false);
    const int count = fileList_->count();
    if (count == 0) return;
    const int index = fileList_->itemIndex();
    int next = index;
    switch (key) {
    case Key::Right:
    case Key::Space:
        next = index < 0 ? 0 : std::min(index + 1, count - 1);
        break;
    case Key::Left:
    case Key::Backspace:
        next = index < 0 ? 0 : std::max(index - 1, 0);
        break;
    case Key::Home:
        next = 0;
        break;
    case Key::End:
        next = count - 1;
        break;
    default:
        break;
    }
    if (next != index) viewing_->openEntry(next);
}

void MainWindow::toggleFullScreen() {
    if (showsFullScreen())
        leaveFullScreen();
    else
        enterFullScreen();
}

void MainWindow::enterFullScreen() {
    BeforeFullScreen before;
    before.states = windowState();
    before.geometry = geometry();
    before.frame = frameGeometry();
    before.filePanel = filePanel_->isVisible();
    before.bottomStrip = bottomStrip_->isVisible();
    before.focus = focusWidget();
    before.file = viewing_->currentFileName();
    before.picture = {pictureView_->x(), pictureView_->y(), pictureView_->width(),
                      pictureView_->height()};
    before.stretch = pictureView_->stretch();
    before.turn = viewing_->turnOnView();
    before.pcxZoom = pcxView_->zoom();
    before.pcxOrigin = pcxView_->origin();
    restoring_.reset();
    beforeFullScreen_ = before;

    filePanel_->hide();
    bottomStrip_->hide();
    pictureArea_->setAutoFillBackground(true);
    QPalette black = pictureArea_->palette();
    black.setColor(QPalette::Window, Qt::black);
    pictureArea_->setPalette(black);
    pcxView_->setBackground(Qt::black);
    pcxView_->setCentred(true);
    pcxView_->setFrameStyle(QFrame::NoFrame);
    viewing_->setFitEveryPicture(true);
    setFocus(); // the list is hidden; the window takes the keys
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
    // Laid out and fitted now as well: a platform may take its time to resize the window, or
    // not resize it at all.
    layoutWidgets();
    viewing_->fitToArea();
}

void MainWindow::leaveFullScreen() {
    if (!beforeFullScreen_) return;
    const BeforeFullScreen before = *beforeFullScreen_;
    beforeFullScreen_.reset();
    viewing_->setFitEveryPicture(false);
    pcxView_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pcxView_->setCentred(false);
    pcxView_->setBackground(kSilver);
    pictureArea_->setPalette(QPalette());
    pictureArea_->setAutoFillBackground(false);
    filePanel_->setVisible(before.filePanel);
    bottomStrip_->setVisible(before.bottomStrip);

    setWindowState(before.states);
    if (!(before.states & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        setGeometry(before.geometry);
    layoutWidgets();
    restorePictureAfterFullScreen(before);
    if (size() != before.geometry.size()) restoring_ = before;
    if (before.focus && before.focus->isVisible())
        before.focus->setFocus();
    else
        fileList_->setFocus();
}

void MainWindow::restorePictureAfterFullScreen(const BeforeFullScreen& before) {
    pcxView_->setZoom(before.pcxZoom);
    if (viewing_->currentFileName() != before.file || viewing_->turnOnView() != before.turn) {
        // Another picture came on view in full screen, or it was turned there: it is placed as
        // an open places it.
        pcxView_->setOrigin(QPoint(0, 0));
        viewing_->placeAsOpened();
        return;
    }
    pictureView_->setStretch(before.stretch);
    pictureView_->setGeometry(before.picture.left, before.picture.top, before.picture.width,
                              before.picture.height);
    pcxView_->setOrigin(before.pcxOrigin);
}

} // namespace orbelin
