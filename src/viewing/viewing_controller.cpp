#include "viewing/viewing_controller.h"

#include "core/file_name.h"
#include "core/file_path.h"
#include "core/rounding.h"
#include "graphics/graphics.h"
#include "printing/print_dialog.h"
#include "printing/print_page.h"
#include "services/message_boxes.h"
#include "services/trash.h"
#include "viewing/read_ahead.h"
#include "widgets/file_panel.h"
#include "widgets/pcx_view.h"
#include "widgets/picture_view.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPrinter>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <stdexcept>

namespace orbelin {

using viewing::Placement;

namespace {

// Said after message "10" when a named file cannot be opened; never translated.
const QString kNotRecognized = QStringLiteral("  File format not recognized or file not found.");

// Where a view hides while the next picture loads: out of sight, left of the area.
constexpr int kOutOfSight = -5000;

Placement placementOf(const QWidget* w) {
    return {w->x(), w->y(), w->width(), w->height()};
}

void place(QWidget* w, const Placement& p) {
    w->setGeometry(p.left, p.top, p.width, p.height);
}

bool isPcx(const QString& path) {
    return lowerFileExtension(path) == QLatin1String(".pcx");
}

QString absolutePath(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

ViewingController::ViewingController(const Parts& parts, MessageBoxes& boxes,
                                     const localisation::MessageTexts& texts, QObject* parent)
    : QObject(parent), parts_(parts), boxes_(boxes), texts_(texts),
      readAhead_(std::make_unique<ReadAhead>()) {
    // Dragging the picture about the area. Qt sends the moves and the release to the view
    // that had the press for as long as a button is held.
    connect(parts_.pictureView, &PictureView::mousePressed, this,
            [this](Qt::MouseButton, Qt::KeyboardModifiers, int x, int y) { startPan(x, y); });
    connect(parts_.pictureView, &PictureView::mouseMoved, this,
            [this](Qt::KeyboardModifiers, int x, int y) { pan(x, y); });
    connect(parts_.pictureView, &PictureView::mouseReleased, this,
            [this](Qt::MouseButton, Qt::KeyboardModifiers, int, int) { panning_ = false; });
    for (QWidget* w : {parts_.area, static_cast<QWidget*>(parts_.pictureView),
                       static_cast<QWidget*>(parts_.pcxView)})
        w->installEventFilter(this);
    // After the paint that drew it, not inside it.
    connect(parts_.pictureView, &PictureView::drawn, this, &ViewingController::readNeighboursAhead,
            Qt::QueuedConnection);
    connect(parts_.folderList, &FolderList::directoryChanged, this,
            [this] { readAhead_->clear(); });
    parts_.pictureView->onProgress = [this](const void*, ProgressStage stage, std::uint8_t percent,
                                            bool, const ProgressRect&,
                                            const std::string&) { reportProgress(percent, stage); };
}

ViewingController::~ViewingController() = default;

QWidget* ViewingController::owner() const {
    return parts_.area->window();
}

void ViewingController::showMessage(const QString& text) {
    boxes_.show(owner(), text, kApplicationTitle, MsgButtons::OK, MsgIcon::None);
}

// ---- opening ----

void ViewingController::loadIntoPictureView(const QString& path) {
    // A decode abandoned by this load sends no ending report: its bar must go with it.
    const Graphic* graphic = parts_.pictureView->picture().graphic();
    const bool abandoning = graphic && graphic->Decoding();
    if (const auto ahead = readAhead_->take(absolutePath(path)))
        parts_.pictureView->showLoaded(*ahead);
    else
        parts_.pictureView->loadFromFile(path);
    if (abandoning) Q_EMIT progressEnded();
    pictureFile_ = absolutePath(path);
    pictureBytes_ = fileFacts(path).size;
}

void ViewingController::loadIntoPcxView(const QString& path) {
    parts_.pcxView->loadFromFile(path);
    pcxTurn_ = 0;
    pcxFile_ = absolutePath(path);
    pcxBytes_ = fileFacts(path).size;
}

void ViewingController::noteFailure(const QString& path, const std::exception& error) {
    failure_ = viewing::classifyFailure(path, error);
}

void ViewingController::placeLoadedPicture() {
    PictureView* view = parts_.pictureView;
    pictureOutOfSight_ = false;
    view->move(0, 0);
    view->move(viewing::centreOffset(parts_.area->width(), view->width()),
               viewing::centreOffset(parts_.area->height(), view->height()));
}

void ViewingController::openSelectedFile() {
    currentFileName_ = parts_.fileList->fileName();
    if (parts_.fileList->count() == 0) return;
    const int index = parts_.fileList->itemIndex();
    if (shownIndex_ >= 0 && index != shownIndex_) step_ = index > shownIndex_ ? 1 : -1;
    shownIndex_ = index;
    failure_.reset();
    try {
        if (!isPcx(currentFileName_)) {
            parts_.pcxView->hide();
            parts_.pictureView->move(kOutOfSight, parts_.pictureView->y());
            pictureOutOfSight_ = true;
            loadIntoPictureView(currentFileName_);
            placeLoadedPicture();
            if (fitEveryPicture_)
                fitToArea();
            else if (parts_.fitMark->isChecked())
                fitPicture();
        } else {
            loadIntoPcxView(currentFileName_);
            parts_.pcxView->show();
            if (fitEveryPicture_)
                fitPcxView();
            else if (parts_.fitMark->isChecked())
                fitPcxPicture();
        }
    } catch (const std::exception& e) {
        Q_EMIT progressEnded(); // a failed load ends its progress as a finished one does
        noteFailure(currentFileName_, e);
        showMessage(texts_.text(QStringLiteral("10")));
    }
}

void ViewingController::openEntry(int index) {
    parts_.fileList->setItemIndex(index);
    openSelectedFile();
}

bool ViewingController::openFile(const QString& path) {
    failure_.reset();
    try {
        currentFileName_ = path;
        const QFileInfo info(path);
        try {
            parts_.folderList->setDirectory(info.absolutePath());
        } catch (const std::exception&) {
            // The file's own reading below says what is wrong.
        }
        parts_.fileList->setFileName(info.fileName());
        if (isPcx(path)) {
            loadIntoPcxView(path);
            parts_.pcxView->show();
            if (fitEveryPicture_) fitPcxView();
            return true;
        }
        parts_.pcxView->hide();
        loadIntoPictureView(path);
        placeLoadedPicture();
        if (fitEveryPicture_) fitToArea();
        return true;
    } catch (const std::exception& e) {
        Q_EMIT progressEnded();
        noteFailure(path, e);
        showMessage(texts_.text(QStringLiteral("10")) + kNotRecognized);
        return false;
    }
}

void ViewingController::openDroppedFiles(const QList<QUrl>& items) {
    for (const QUrl& item : items) {
        // Whole paths of any length: nothing is cut.
        if (!item.isLocalFile()) {
            // A web address dragged from a browser is no file we can read.
            showMessage(texts_.text(QStringLiteral("10")) + kNotRecognized);
            continue;
        }
        // From the address's bytes: a name that is not UTF-8 would not survive as text.
        if (openFile(localFilePath(item))) parts_.fitMark->setChecked(false);
    }
}

bool ViewingController::enterFolder(const QString& folder) {
    try {
        parts_.folderList->setDirectory(folder);
        return true;
    } catch (const std::exception&) {
        showMessage(texts_.text(QStringLiteral("32")) + ' ' + folder + ' ' +
                    texts_.text(QStringLiteral("33")));
        return false;
    }
}

// ---- fit and zoom ----

void ViewingController::fitPicture() {
    parts_.pictureView->setStretch(true);
    place(parts_.pictureView, viewing::fitPictureView(placementOf(parts_.pictureView),
                                                      parts_.area->size(), aspectRatio_));
}

void ViewingController::fitPcxPicture() {
    parts_.fitMark->setChecked(true);
    fitPcxView();
}

void ViewingController::fitPcxView() {
    const PcxView* view = parts_.pcxView;
    if (view->displayedHeight() > parts_.area->height() ||
        view->displayedWidth() > parts_.area->width())
        parts_.pcxView->fit();
}

void ViewingController::toggleFit() {
    if (parts_.fitMark->isChecked()) {
        parts_.fitMark->setChecked(false);
        parts_.pcxView->setZoom(100);
        return;
    }
    parts_.fitMark->setChecked(true);
    if (isPcx(currentFileName_))
        fitPcxPicture();
    else
        fitPicture();
}

void ViewingController::zoomIn() {
    place(parts_.pictureView, viewing::zoomedIn(placementOf(parts_.pictureView), zoomStep_));
}

void ViewingController::zoomOut() {
    place(parts_.pictureView, viewing::zoomedOut(placementOf(parts_.pictureView), zoomStep_));
}

// ---- the wheel, pinches and the view's keys ----

bool ViewingController::pcxShowing() const {
    return !parts_.pcxView->isHidden();
}

QPointF ViewingController::zoomPoint(QObject* watched, QPointF at) const {
    auto* widget = static_cast<QWidget*>(watched);
    if (pcxShowing())
        return at + QPointF(widget->mapTo(parts_.pcxView, QPoint(0, 0)) -
                            parts_.pcxView->clientArea().topLeft());
    return at + QPointF(widget->mapTo(parts_.area, QPoint(0, 0)));
}

bool ViewingController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPointF at = zoomPoint(watched, wheel->position());
        if (wheel->modifiers() & Qt::ControlModifier) {
            // High-resolution wheels and touchpads send parts of a notch: a step per notch.
            const QPoint turn = wheel->angleDelta();
            wheelZoom_ += turn.y() != 0 ? turn.y() : turn.x();
            const int steps = wheelZoom_ / QWheelEvent::DefaultDeltasPerStep;
            wheelZoom_ -= steps * QWheelEvent::DefaultDeltasPerStep;
            if (steps != 0) zoomAbout(at, steps);
        } else {
            QPoint delta = wheel->pixelDelta();
            // A notch scrolls by as many lines as the desktop says, 20 pixels each.
            if (delta.isNull())
                delta = wheel->angleDelta() * QApplication::wheelScrollLines() * 20 /
                        QWheelEvent::DefaultDeltasPerStep;
            if (wheel->modifiers() & Qt::ShiftModifier) delta = delta.transposed();
            scrollBy(delta);
        }
        event->accept();
        Q_EMIT viewChanged();
        return true;
    }
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() != Qt::ZoomNativeGesture) return false;
        scaleAbout(zoomPoint(watched, gesture->position()), 1.0 + gesture->value());
        event->accept();
        Q_EMIT viewChanged();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ViewingController::zoomAbout(QPointF point, int steps) {
    if (pcxShowing()) {
        int zoom = parts_.pcxView->zoom();
        for (int i = 0; i < std::abs(steps); ++i) {
            // Whole percent: a step that rounds back to where it was moves by one percent.
            const int next =
                steps > 0 ? roundHalfToEven(zoom * zoomStep_) : roundHalfToEven(zoom / zoomStep_);
            zoom = steps > 0 ? std::max(next, zoom + 1) : std::max(1, std::min(next, zoom - 1));
        }
        resizePcxAbout(point, zoom);
        return;
    }
    Placement view = placementOf(parts_.pictureView);
    for (int i = 0; i < std::abs(steps); ++i)
        view = steps > 0 ? viewing::zoomedInAbout(view, zoomStep_, point)
                         : viewing::zoomedOutAbout(view, zoomStep_, point);
    place(parts_.pictureView, view);
}

void ViewingController::scaleAbout(QPointF point, double factor) {
    if (!(factor > 0.0)) return;
    if (pcxShowing()) {
        resizePcxAbout(point, std::max(1, roundHalfToEven(parts_.pcxView->zoom() * factor)));
        return;
    }
    const Placement view = placementOf(parts_.pictureView);
    const QSize size(roundHalfToEven(view.width * factor), roundHalfToEven(view.height * factor));
    place(parts_.pictureView, viewing::resizedAbout(view, size, point));
}

void ViewingController::resizePcxAbout(QPointF point, int zoom) {
    PcxView* pcx = parts_.pcxView;
    if (!pcx->hasPicture() || zoom == pcx->zoom()) return;
    const QImage& picture = pcx->picture();
    const Placement before{pcx->origin().x(), pcx->origin().y(),
                           zoomedSide(picture.width(), pcx->zoom()),
                           zoomedSide(picture.height(), pcx->zoom())};
    const Placement after = viewing::resizedAbout(
        before, QSize(zoomedSide(picture.width(), zoom), zoomedSide(picture.height(), zoom)),
        point);
    pcx->setZoom(zoom);
    pcx->setOrigin(QPoint(after.left, after.top));
}

void ViewingController::scrollBy(QPoint delta) {
    if (pcxShowing()) {
        parts_.pcxView->setOrigin(parts_.pcxView->origin() + delta);
        return;
    }
    place(parts_.pictureView,
          viewing::scrolled(placementOf(parts_.pictureView), parts_.area->size(), delta));
}

void ViewingController::fitToArea() {
    if (pcxShowing()) {
        parts_.pcxView->setZoom(100);
        fitPcxView();
        return;
    }
    // A failed load's picture waits out of sight; it is not brought back.
    if (pictureOutOfSight_) return;
    showNaturalSize();
    fitPicture();
}

void ViewingController::showNaturalSize() {
    if (pcxShowing()) {
        parts_.pcxView->setZoom(100);
        parts_.pcxView->setOrigin(QPoint(0, 0));
        return;
    }
    if (pictureOutOfSight_) return;
    PictureView* view = parts_.pictureView;
    view->resize(view->naturalSize());
    placeLoadedPicture();
}

void ViewingController::centreAtNaturalSize() {
    if (pcxShowing()) {
        PcxView* pcx = parts_.pcxView;
        showNaturalSize();
        if (!pcx->hasPicture()) return;
        // A side that fits stays where the view draws it; a larger one shows its middle.
        const Placement centred =
            viewing::centredIn(pcx->clientArea().size(), pcx->picture().size());
        pcx->setOrigin(QPoint(std::min(0, centred.left), std::min(0, centred.top)));
        return;
    }
    if (pictureOutOfSight_) return;
    PictureView* view = parts_.pictureView;
    place(view, viewing::centredIn(parts_.area->size(), view->naturalSize()));
}

// ---- turns and pages ----

void ViewingController::turnPicture(int quarters) {
    if (pcxShowing()) {
        if (!parts_.pcxView->hasPicture()) return;
        parts_.pcxView->turn(quarters);
        pcxTurn_ = (((pcxTurn_ + quarters) % 4) + 4) % 4;
        if (fitEveryPicture_)
            fitPcxView();
        else if (parts_.fitMark->isChecked())
            fitPcxPicture();
        return;
    }
    const Graphic* graphic = parts_.pictureView->picture().graphic();
    if (pictureOutOfSight_ || !graphic || graphic->Empty()) return;
    PictureView* view = parts_.pictureView;
    const Placement before = placementOf(view);
    view->turnBy(quarters);
    if (fitEveryPicture_) {
        fitToArea();
        return;
    }
    if (parts_.fitMark->isChecked()) {
        placeLoadedPicture();
        fitPicture();
        return;
    }
    // At the zoom it had, about its centre.
    const QSize size(before.width, before.height);
    place(view, viewing::resizedAbout(
                    before, quarters % 2 != 0 ? size.transposed() : size,
                    QPointF(before.left + before.width / 2.0, before.top + before.height / 2.0)));
}

int ViewingController::turnOnView() const {
    return pcxShowing() ? pcxTurn_ : parts_.pictureView->turn();
}

void ViewingController::stepPage(int step) {
    if (pcxShowing() || pictureOutOfSight_) return;
    Graphic* graphic = parts_.pictureView->picture().graphic();
    if (!graphic || graphic->Empty()) return;
    const int page = std::clamp(graphic->Page() + step, 0, graphic->PageCount() - 1);
    if (page == graphic->Page()) return;
    const bool abandoning = graphic->Decoding();
    graphic->ShowPage(page);
    if (abandoning) Q_EMIT progressEnded();
    // Placed as an open places a picture, turned as the file is.
    parts_.pictureView->pictureReplaced();
    placeLoadedPicture();
    if (fitEveryPicture_)
        fitToArea();
    else if (parts_.fitMark->isChecked())
        fitPicture();
}

// ---- panning ----

void ViewingController::startPan(int x, int y) {
    panning_ = true;
    panStart_ = QPoint(x, y);
}

void ViewingController::pan(int x, int y) {
    if (!panning_) return;
    // x and y are measured from the moved view, so the grabbed point stays under the
    // pointer without updating the start point.
    PictureView* view = parts_.pictureView;
    view->move(view->x() + (x - panStart_.x()), view->y());
    view->move(view->x(), view->y() + (y - panStart_.y()));
}

// ---- the list ----

void ViewingController::refreshList() {
    const int index = parts_.fileList->itemIndex();
    parts_.fileList->reread();
    parts_.fileList->setItemIndex(index);
}

void ViewingController::deleteSelectedFile() {
    // Taken before the question, so only the file the user was asked about can go.
    const QString path = parts_.fileList->fileName();
    const QString question =
        texts_.text(QStringLiteral("30")) + QDir::toNativeSeparators(displayFilePath(path)) + '?';
    if (boxes_.show(owner(), question, texts_.text(QStringLiteral("31")), MsgButtons::OKCancel,
                    MsgIcon::None) != MsgResult::OK)
        return;
    // With nothing selected there is nothing to delete, and the user is told so.
    if (!moveToTrash(path).ok) showMessage(texts_.text(QStringLiteral("34")));
    refreshList();
}

void ViewingController::reportProgress(int percent, ProgressStage stage) {
    Q_EMIT progressChanged(percent);
    // A decode that fails ends at 0, and its bar goes as a finished one's does.
    if (percent == 100 || stage == ProgressStage::Ending) Q_EMIT progressEnded();
}

// ---- reading ahead ----

QSize ViewingController::openedSize(QSize natural) const {
    QSize size = natural;
    if (fitEveryPicture_ || parts_.fitMark->isChecked()) {
        double aspect = 0.0;
        const Placement fitted = viewing::fitPictureView({0, 0, natural.width(), natural.height()},
                                                         parts_.area->size(), aspect);
        size = QSize(fitted.width, fitted.height);
    }
    const qreal dpr = parts_.pictureView->devicePixelRatioF();
    return dpr == 1.0 ? size : QSize(qRound(size.width() * dpr), qRound(size.height() * dpr));
}

void ViewingController::readNeighboursAhead() {
    const FileList* list = parts_.fileList;
    const int index = list->itemIndex();
    if (index < 0) return;
    // The next one the way the user last stepped first, then the one behind.
    QStringList paths;
    for (const int i : {index + step_, index - step_})
        // PCX opens in a view of its own, which reads its file itself.
        if (i >= 0 && i < list->count() && !isPcx(list->fileNameAt(i)))
            paths << absolutePath(list->fileNameAt(i));
    readAhead_->prepare(paths, [this](QSize natural) { return openedSize(natural); });
}

bool ViewingController::readAheadReady(const QString& path) const {
    return readAhead_->ready(absolutePath(path));
}

// ---- what is on view ----

viewing::OnView ViewingController::onView() const {
    viewing::OnView view;
    view.failure = failure_;
    const PcxView* pcx = parts_.pcxView;
    const Graphic* graphic = parts_.pictureView->picture().graphic();
    QString file;
    if (!pcx->isHidden() && pcx->hasPicture()) {
        file = pcxFile_;
        viewing::PictureFacts facts;
        facts.size = pcx->picture().size();
        facts.bitsPerPixel = pcx->bitsPerPixel();
        facts.fileBytes = pcxBytes_;
        facts.zoomPercent = pcx->zoom();
        view.picture = facts;
    } else if (!pictureOutOfSight_ && graphic && !graphic->Empty()) {
        file = pictureFile_;
        viewing::PictureFacts facts = viewing::factsOf(*graphic);
        facts.fileBytes = pictureBytes_;
        // The size as it is turned on view.
        const QSize natural = parts_.pictureView->naturalSize();
        facts.size = natural;
        // Unstretched, the view draws the picture at its natural size whatever its own.
        const int drawn =
            parts_.pictureView->stretch() ? parts_.pictureView->width() : natural.width();
        facts.zoomPercent = qRound(100.0 * drawn / natural.width());
        view.picture = facts;
    }
    if (!file.isEmpty()) {
        view.fileName = displayFilePath(QFileInfo(file).fileName());
        view.gone = !fileFacts(file).exists;
        view.place = placeInList(file);
        view.count = parts_.fileList->count();
    }
    return view;
}

int ViewingController::placeInList(const QString& path) const {
    const FileList* list = parts_.fileList;
    const QFileInfo file(path);
    if (absolutePath(list->directory()) != file.absolutePath()) return -1;
    // The entry's path as the list joins it, so that only the names are compared.
    const QString entry = QDir(list->directory()).filePath(file.fileName());
    const int selected = list->itemIndex();
    if (selected >= 0 && list->fileNameAt(selected) == entry) return selected;
    for (int i = 0; i < list->count(); ++i)
        if (list->fileNameAt(i) == entry) return i;
    return -1;
}

void ViewingController::noteDrawingFailure(const PictureError& error) {
    noteFailure(pictureFile_, error);
}

// ---- copying ----

QString ViewingController::fileInSight() const {
    const PcxView* pcx = parts_.pcxView;
    if (!pcx->isHidden() && pcx->hasPicture()) return pcxFile_;
    const Graphic* graphic = parts_.pictureView->picture().graphic();
    if (!pictureOutOfSight_ && graphic && !graphic->Empty()) return pictureFile_;
    return {};
}

QImage ViewingController::pictureInSight() {
    const PcxView* pcx = parts_.pcxView;
    if (!pcx->isHidden() && pcx->hasPicture()) return pcx->picture();
    Graphic* graphic = parts_.pictureView->picture().graphic();
    if (pictureOutOfSight_ || !graphic || graphic->Empty()) return {};
    const QSize size(graphic->Width(), graphic->Height());
    try {
        graphic->DecodeNow(size);
    } catch (const PictureError&) {
        // What it has is copied, as it is shown.
    }
    // Turned as it is on view.
    const QSize turned = parts_.pictureView->naturalSize();
    QImage image(turned, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) throw PictureError("Not enough memory for the picture");
    image.fill(Qt::transparent);
    QPainter canvas(&image);
    PictureView::drawTurned(*graphic, canvas, QRect(QPoint(0, 0), turned),
                            parts_.pictureView->turn());
    canvas.end();
    return image;
}

// ---- printing ----

void ViewingController::printPicture(QPrinter& printer, PrintDialog& dialog) {
    printer.setDocName(printing::jobTitle(parts_.fileList->fileName()));
    if (!dialog.exec(printer, owner())) return;
    const QSize page(printer.width(), printer.height());
    QPainter canvas;
    if (!canvas.begin(&printer)) throw std::runtime_error("The printer could not be opened.");
    const PcxView* pcx = parts_.pcxView;
    if (!pcx->isHidden() && pcx->hasPicture()) {
        // The PCX picture on view rather than the hidden one behind it, at three times the
        // size the view draws it.
        const QImage& picture = pcx->picture();
        const QSize onScreen(zoomedSide(picture.width(), pcx->zoom()),
                             zoomedSide(picture.height(), pcx->zoom()));
        canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        canvas.drawImage(printing::picturePlacement(page, onScreen), picture);
    } else if (Graphic* graphic = parts_.pictureView->picture().graphic();
               graphic && !graphic->Empty()) {
        const QRect placement = printing::picturePlacement(page, parts_.pictureView->size());
        const int turn = parts_.pictureView->turn();
        // A photo decoded reduced for the screen is decoded again for the paper's size.
        try {
            graphic->DecodeNow(turn % 2 == 1 ? placement.size().transposed() : placement.size());
        } catch (const PictureError&) {
            // What it has is printed, as on screen.
        }
        PictureView::drawTurned(*graphic, canvas, placement, turn);
    }
    canvas.end();
}

} // namespace orbelin
