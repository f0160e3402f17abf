// Keys and clicks in the file list, deleting the selected file to the trash, and the
// refresh whenever the program becomes the active application.
#include "app/main_window.h"

#include "services/trash.h"
#include "widgets/keys.h"

#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>

namespace orbelin {

void MainWindow::setUpKeysDropsAndPrinting() {
    connect(FileListBox1, &FileList::KeyDown, this,
            [this](QKeyEvent* e) { Guarded([this, e] { FileListBox1KeyDown(e); }); });
    connect(FileListBox1, &FileList::KeyUp, this,
            [this](QKeyEvent* e) { Guarded([this, e] { FileListBox1KeyUp(e); }); });
    connect(FileListBox1, &FileList::MouseDown, this,
            [this](Qt::MouseButton b) { Guarded([this, b] { FileListBox1MouseDown(b); }); });
    connect(Image1, &PictureView::MouseDown, this, &MainWindow::Image1MouseDown);
    connect(Image1, &PictureView::MouseMove, this, &MainWindow::Image1MouseMove);
    connect(Image1, &PictureView::MouseUp, this, &MainWindow::Image1MouseUp);
    // The application's activate event: switching back to the program, and once at start.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive) Guarded([this] { Osvezi(); });
            });
    ownPrintDialog_ = std::make_unique<QtPrintDialog>();
    PrintDialog1 = ownPrintDialog_.get();
}

void MainWindow::stopSlideshow() {
    Timer1->SetEnabled(false);
    meni2->setChecked(false);
}

void MainWindow::FileListBox1KeyDown(QKeyEvent*) { stopSlideshow(); }

void MainWindow::FileListBox1MouseDown(Qt::MouseButton) { stopSlideshow(); }

void MainWindow::FileListBox1KeyUp(QKeyEvent* event) {
    // A held key repeats its press and its release here; the original platform repeats
    // only the press, so Delete asks once and the zoom keys act once, at the real release.
    if (event->isAutoRepeat()) return;
    switch (VirtualKeyOf(*event)) {
    case VK_DELETE: DeleteSelectedFile(); break;
    case VK_ADD:
    case VK_OEM_PLUS: ZoomPlus(); break;
    case VK_SUBTRACT:
    case VK_OEM_2: ZoomMinus(); break;
    default: break;
    }
}

void MainWindow::DeleteSelectedFile() {
    // Taken before the question, so only the file the user was asked about can go.
    const QString path = FileListBox1->FileName();
    const QString question = Messages.value("30") + QDir::toNativeSeparators(path) + '?';
    if (boxes_->Show(this, question, Messages.value("31"), MsgButtons::OKCancel, MsgIcon::None) !=
        MsgResult::OK)
        return;
    // With nothing selected there is nothing to delete, and the user is told so.
    if (!MoveToTrash(path).ok)
        boxes_->Show(this, Messages.value("34"), kApplicationTitle, MsgButtons::OK, MsgIcon::None);
    Osvezi();
}

} // namespace orbelin
