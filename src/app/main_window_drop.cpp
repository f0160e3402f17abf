// Files dropped on the window, opened one after another as the command line opens a file.
#include "app/main_window.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>

namespace orbelin {

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    const QList<QUrl> items = event->mimeData()->urls();
    event->acceptProposedAction();
    // The drag source waits for nothing: the items open once the drag has ended, so that
    // message boxes for failed items run outside the drag.
    QTimer::singleShot(0, this, [this, items] { Guarded([this, &items] { WMDropFiles(items); }); });
}

void MainWindow::WMDropFiles(const QList<QUrl>& items) {
    for (const QUrl& item : items) {
        // Whole paths of any length: nothing is cut.
        if (!item.isLocalFile()) {
            // A web address dragged from a browser is no file we can read.
            boxes_->Show(this, Messages.value("10") + kNotRecognized, kApplicationTitle,
                         MsgButtons::OK, MsgIcon::None);
            continue;
        }
        if (OpenNamedFile(item.toLocalFile())) meni1->setChecked(false);
    }
}

} // namespace orbelin
