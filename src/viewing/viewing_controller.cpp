#include "viewing/viewing_controller.h"

#include "colour/colour_transform.h"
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

using viewing::FitRule;
using viewing::Placement;

namespace {

// Said after message "10" when a named file cannot be opened; never translated.
const QString kNotRecognized = QStringLiteral("  File format not recognized or file not found.");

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
      placed_(std::make_unique<viewing::PlacedZoom>(*parts.pictureView, *parts.area)),
      percent_(std::make_unique<viewing::PercentZoom>(*parts.pcxView, *parts.area)),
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
    for (PictureView* view : {parts_.pictureView, parts_.pcxView})
        connect(view, &PictureView::drawn, this, &ViewingController::readNeighboursAhead,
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

viewing::ViewZoom& ViewingController::zoomOnView() const {
    if (parts_.pcxView->isHidden()) return *placed_;
    return *percent_;
}

viewing::ViewZoom& ViewingController::zoomFor(const QString& path) const {
    if (isPcx(path)) return *percent_;
    return *placed_;
}

FitRule ViewingController::fitRule() const {
    if (fitEveryPicture_) return FitRule::EveryPicture;
    return parts_.fitMark->isChecked() ? FitRule::Mark : FitRule::None;
}

ViewingController::Shown& ViewingController::shownIn(const PictureView& view) {
    return &view == parts_.pcxView ? inPcxView_ : inPictureView_;
}

const ViewingController::Shown& ViewingController::shownIn(const PictureView& view) const {
    return &view == parts_.pcxView ? inPcxView_ : inPictureView_;
}

void ViewingController::load(PictureView& view, const QString& path) {
    // A decode abandoned by this load sends no ending report: its bar must go with it.
    const Graphic* graphic = view.picture().graphic();
    const bool abandoning = graphic && graphic->Decoding();
    // A file named .pcx is read as PCX whatever its bytes; any other opens as what it is.
    const QString file = absolutePath(path);
    const QString readAs = isPcx(path) ? QStringLiteral("pcx") : QString();
    const auto ahead = readAhead_->take(file);
    if (ahead && (readAs.isEmpty() || ahead->OpenedAs() == readAs))
        view.showLoaded(*ahead);
    else
        view.loadFromFile(path, readAs);
    if (abandoning) Q_EMIT progressEnded();
    shownIn(view) = {file, fileFacts(path).size};
}

void ViewingController::showInItsView(const QString& path, bool hideWhileLoading) {
    PictureView& view = zoomFor(path).view();
    // The picture view is never hidden, only out of sight; the PCX view shows over it.
    if (&view != parts_.pcxView) {
        parts_.pcxView->hide();
        if (hideWhileLoading) placed_->hide();
    }
    load(view, path);
    view.show();
}

void ViewingController::noteFailure(const QString& path, const std::exception& error) {
    failure_ = viewing::classifyFailure(path, error);
}

void ViewingController::openSelectedFile() {
    currentFileName_ = parts_.fileList->fileName();
    if (parts_.fileList->count() == 0) return;
    const int index = parts_.fileList->itemIndex();
    if (shownIndex_ >= 0 && index != shownIndex_) step_ = index > shownIndex_ ? 1 : -1;
    shownIndex_ = index;
    failure_.reset();
    try {
        showInItsView(currentFileName_, true);
        zoomOnView().placeAsOpened(fitRule());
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
        showInItsView(path, false);
        // The command line's picture is fitted only in full screen.
        zoomOnView().placeAsOpened(fitEveryPicture_ ? FitRule::EveryPicture : FitRule::None);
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
    placed_->fit();
}

void ViewingController::fitPcxPicture() {
    parts_.fitMark->setChecked(true);
    percent_->fitIfLarger();
}

void ViewingController::placeAsOpened() {
    // A failed load's picture stays out of sight.
    if (graphicInSight()) zoomOnView().placeAsOpened(fitRule());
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

// The zoom commands zoom the picture view, also while a PCX picture shows over it.
void ViewingController::zoomIn() {
    placed_->zoomIn(zoomStep_);
}

void ViewingController::zoomOut() {
    placed_->zoomOut(zoomStep_);
}

// ---- the wheel, pinches and the view's keys ----

bool ViewingController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPointF at =
            zoomOnView().zoomPoint(static_cast<QWidget*>(watched), wheel->position());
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
        scaleAbout(zoomOnView().zoomPoint(static_cast<QWidget*>(watched), gesture->position()),
                   1.0 + gesture->value());
        event->accept();
        Q_EMIT viewChanged();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ViewingController::zoomAbout(QPointF point, int steps) {
    zoomOnView().zoomAbout(point, steps, zoomStep_);
}

void ViewingController::scaleAbout(QPointF point, double factor) {
    if (factor > 0.0) zoomOnView().scaleAbout(point, factor);
}

void ViewingController::scrollBy(QPoint delta) {
    zoomOnView().scrollBy(delta);
}

void ViewingController::fitToArea() {
    zoomOnView().fitToArea();
}

void ViewingController::showNaturalSize() {
    zoomOnView().showNaturalSize();
}

void ViewingController::centreAtNaturalSize() {
    zoomOnView().centreAtNaturalSize();
}

// ---- turns and pages ----

void ViewingController::turnPicture(int quarters) {
    zoomOnView().turn(quarters, fitRule());
}

int ViewingController::turnOnView() const {
    return zoomOnView().view().turn();
}

void ViewingController::stepPage(int step) {
    Graphic* graphic = graphicInSight();
    if (!graphic) return;
    const int page = std::clamp(graphic->Page() + step, 0, graphic->PageCount() - 1);
    if (page == graphic->Page()) return;
    const bool abandoning = graphic->Decoding();
    graphic->ShowPage(page);
    if (abandoning) Q_EMIT progressEnded();
    // Placed as an open places a picture, turned as the file is.
    zoomOnView().view().pictureReplaced();
    zoomOnView().placeAsOpened(fitRule());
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
    placed_->drag(QPoint(x - panStart_.x(), y - panStart_.y()));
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
        if (i >= 0 && i < list->count()) paths << absolutePath(list->fileNameAt(i));
    readAhead_->prepare(paths, [this](QSize natural) { return openedSize(natural); });
}

bool ViewingController::readAheadReady(const QString& path) const {
    return readAhead_->ready(absolutePath(path));
}

// ---- what is on view ----

Graphic* ViewingController::graphicInSight() const {
    const PictureView& view = zoomOnView().view();
    if (&view == parts_.pictureView && placed_->outOfSight()) return nullptr;
    Graphic* graphic = const_cast<PictureView&>(view).picture().graphic();
    return graphic && !graphic->Empty() ? graphic : nullptr;
}

viewing::OnView ViewingController::onView() const {
    viewing::OnView view;
    view.failure = failure_;
    const Graphic* graphic = graphicInSight();
    if (!graphic) return view;
    const viewing::ViewZoom& zoom = zoomOnView();
    const Shown& shown = shownIn(zoom.view());
    viewing::PictureFacts facts = viewing::factsOf(*graphic);
    facts.fileBytes = shown.bytes;
    // The size as it is turned on view.
    facts.size = zoom.view().naturalSize();
    facts.zoomPercent = zoom.zoomPercent();
    view.picture = facts;
    view.fileName = displayFilePath(QFileInfo(shown.file).fileName());
    view.gone = !fileFacts(shown.file).exists;
    view.place = placeInList(shown.file);
    view.count = parts_.fileList->count();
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
    noteFailure(inPictureView_.file, error);
}

// ---- copying ----

QString ViewingController::fileInSight() const {
    return graphicInSight() ? shownIn(zoomOnView().view()).file : QString();
}

QImage ViewingController::pictureInSight() {
    Graphic* graphic = graphicInSight();
    if (!graphic) return {};
    const PictureView& view = zoomOnView().view();
    try {
        graphic->DecodeNow();
    } catch (const PictureError&) {
        // What it has is copied, as it is shown.
    }
    // Turned as it is on view.
    const QSize turned = view.naturalSize();
    QImage image(turned, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) throw PictureError("Not enough memory for the picture");
    image.fill(Qt::transparent);
    QPainter canvas(&image);
    PictureView::drawTurned(*graphic, canvas, QRect(QPoint(0, 0), turned), view.turn());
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
    // The picture on view, at three times the size it is drawn on screen.
    if (Graphic* graphic = graphicInSight()) {
        // Decoded for the paper in sRGB, the picture's own profile converted to it; the view
        // converts for the screen again when next drawn.
        const colour::PrintingInSrgb inSrgb;
        const viewing::ViewZoom& zoom = zoomOnView();
        const QRect placement = printing::picturePlacement(page, zoom.drawnSize());
        const int turn = zoom.view().turn();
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
