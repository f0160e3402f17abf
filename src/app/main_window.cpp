#include "app/main_window.h"

#include "about/about_dialog.h"
#include "app/application_identity.h"
#include "app/folder_watch.h"
#include "app/screen_profile.h"
#include "gif/gif_display.h"
#include "graphics/graphics.h"
#include "localisation/languages.h"
#include "metafile/metafile.h"
#include "printing/print_dialog.h"
#include "services/message_boxes.h"
#include "settings/settings_dialog.h"
#include "slideshow/slideshow.h"
#include "viewing/status_texts.h"
#include "viewing/viewing_controller.h"
#include "widgets/file_panel.h"
#include "widgets/picture_view.h"
#include "widgets/status_bar.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPrinter>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>

namespace orbelin {
namespace {

// The file-type list's filter before a language file gives its own; the later entries name
// the formats libraries read for us, in Slovene as the rest.
QString builtInFilter() {
    return "Vse slike|" + localisation::allPicturesMask() +
           "|JPEGi (*.jpg)|*.jpg|BMPji (*.bmp)|*.bmp|GIFi (*.gif)|*.gif|Ikone (*.ico)|*.ico|"
           "PCXi(*.pcx)|*.pcx|PNGji (*.png)|*.png|WebPji (*.webp)|*.webp|"
           "TIFFi (*.tif;*.tiff)|*.tif;*.tiff|TGAji (*.tga)|*.tga|"
           "SVGji (*.svg;*.svgz)|*.svg;*.svgz|AVIFi (*.avif)|*.avif|"
           "HEICi (*.heic;*.heif)|*.heic;*.heif|JPEG XLi (*.jxl)|*.jxl|Vse (*.*)|*.*";
}

// The layout, as designed: a fixed column on the right, a strip along the bottom.
constexpr int kColumnWidth = 120;
// The handle that widens the file panel, over the picture area's edge.
constexpr int kPanelHandleWidth = 5;
// The folder panel's controls leave this much of the column beside them.
constexpr int kColumnMargin = kColumnWidth - 113;
constexpr int kBottomHeight = 24;
constexpr int kFolderPanelHeight = 152;
// The status bar's panels as designed; the second widens for a text that needs more.
constexpr int kFilePanelWidth = 180;
constexpr int kPicturePanelWidth = 260;
constexpr int kThirdPanelWidth = 50;
// A panel's frame and margins about its text.
constexpr int kPanelPadding = 2 + 2 * 3 + 2;

// Widgets under which the right button's release opens the popup menu.
const char* const kOpensMenuProperty = "opensContextMenu";

QFrame* makePanel(QWidget* parent, const char* name) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    return panel;
}

template <class W> W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

// A menu item's caption keeps the key combination shown after its tab.
void setItemCaption(QAction* item, const QString& caption) {
    const QString text = item->text();
    const qsizetype tab = text.indexOf(u'\t');
    item->setText(tab < 0 ? caption : caption + text.mid(tab));
}

} // namespace

void registerPictureFormats() {
    RegisterBuiltinFormats();
    RegisterMetafileFormats();
    RegisterGIFFormat();
}

const std::vector<MainWindow::CommandSpec>& MainWindow::commands() {
    using C = Command;
    // clang-format off
    static const std::vector<CommandSpec> table{
        // command      object name        caption key   built-in caption  keys
        //   handler                        separator before
        {C::Slideshow, "slideshowAction", "meni2",      "Slideshow",      {Key::S, true},
            &MainWindow::toggleSlideshow,  false},
        {C::Fit,       "fitAction",       "meni1",      "Stisni v okno",  {Key::F, true},
            &MainWindow::toggleFit,        false},
        {C::Refresh,   "refreshAction",   "Osvezi1",    "Osveži seznam",  {Key::F5, false},
            &MainWindow::refreshList,      false},
        {C::ZoomIn,    "zoomInAction",    "meni4",      "Zoomiraj",       {Key::EqualsPlus, false},
            &MainWindow::zoomIn,           true},
        {C::ZoomOut,   "zoomOutAction",   "meni5",      "Odzoomiraj",     {Key::SlashQuestion, false},
            &MainWindow::zoomOut,          false},
        {C::About,     "aboutAction",     "Oprogramu1", "O programu...",  {Key::A, true},
            &MainWindow::showAbout,        true},
        {C::Print,     "printAction",     "Tiskaj",     "Natisni...",     {Key::P, true},
            &MainWindow::print,            true},
        // The language submenu comes between printing and the settings.
        {C::Settings,  "settingsAction",  "meni3",      "Nastavitve...",  {Key::O, true},
            &MainWindow::openSettings,     false},
        {C::Exit,      "exitAction",      "Izhod1",     "Izhod...",       {Key::X, true},
            &MainWindow::confirmExit,      true},
    };
    // clang-format on
    return table;
}

QStringList MainWindow::captionKeys() {
    QStringList keys;
    for (const CommandSpec& c : commands())
        keys << QLatin1String(c.captionKey);
    keys << QStringLiteral("Jezik");
    return keys;
}

MainWindow::MainWindow(QStringList arguments, MessageBoxes* boxes, QString programFolder,
                       QWidget* parent)
    : QWidget(parent), arguments_(std::move(arguments)), boxes_(boxes),
      programFolder_(std::move(programFolder)) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(kApplicationTitle);
    setAcceptDrops(true);
    createWidgets();
    createMenu();
    settings_ = new settings::CurrentSettings({}, this);
    viewing_ = new ViewingController(
        {pictureArea_, pictureView_, pcxView_, fileList_, folderList_, action(Command::Fit)},
        *boxes_, messages_, this);
    slideshow_ = new Slideshow(this);
    resize(752, 479); // a picture area of 632 x 455, as designed
    move(5, 57);
    qApp->installEventFilter(this);
    ownPrintDialog_ = std::make_unique<QtPrintDialog>();
    printDialog_ = ownPrintDialog_.get();
    wire();
}

MainWindow::~MainWindow() {
    qApp->removeEventFilter(this);
}

void MainWindow::createWidgets() {
    // Alignment order: the bottom strip spans the width, the column stands above it.
    bottomStrip_ = makePanel(this, "bottomStrip");
    statusBar_ = named(new StatusBar(bottomStrip_), "statusBar");
    statusBar_->setPanels({kFilePanelWidth, kPicturePanelWidth, kThirdPanelWidth});
    // A long file name loses its middle rather than its place in the list.
    statusBar_->setPanelElideMode(0, Qt::ElideMiddle);
    statusBar_->setEnabled(false);
    loadProgress_ = named(new QProgressBar(bottomStrip_), "loadProgress");
    loadProgress_->setRange(0, 100);
    loadProgress_->setTextVisible(false);
    loadProgress_->setGeometry(444, 4, 341, 19);

    filePanel_ = makePanel(this, "filePanel");
    folderPanel_ = makePanel(filePanel_, "folderPanel");
    driveSelector_ = named(new DriveSelector(folderPanel_), "driveSelector");
    driveSelector_->setGeometry(1, 0, 113, 22);
    folderList_ = named(new FolderList(folderPanel_), "folderList");
    folderList_->setGeometry(1, 24, 113, 105);
    typeFilter_ = named(new TypeFilter(folderPanel_), "typeFilter");
    typeFilter_->setGeometry(1, 128, 113, 24);
    fileListPanel_ = makePanel(filePanel_, "fileListPanel");
    fileList_ = named(new FileList(fileListPanel_), "fileList");

    folderList_->setFileList(fileList_);
    driveSelector_->setFolderList(folderList_);
    typeFilter_->setFileList(fileList_);
    typeFilter_->setFilter(builtInFilter());
    // The file list starts in the current folder, as the folder list does: the mask is its
    // one reading of it.
    fileList_->setNameMask(localisation::allPicturesMask());

    pictureArea_ = makePanel(this, "pictureArea");
    pictureView_ = named(new PictureView(pictureArea_), "pictureView");
    pictureView_->setGeometry(1, 1, 414, 317);
    pcxView_ = named(new PictureView(pictureArea_, PictureView::Layout::CoversArea), "pcxView");
    pcxView_->setCursor(Qt::ArrowCursor);
    pcxView_->hide();
    panelHandle_ = named(new QWidget(this), "panelHandle");
    panelHandle_->setCursor(Qt::SplitHCursor);
    panelHandle_->raise();

    // The popup menu opens at the right button's release, after the control has had the
    // press, any drag and the release.
    for (QWidget* w :
         std::initializer_list<QWidget*>{driveSelector_, folderList_, typeFilter_, fileList_,
                                         pictureArea_, pictureView_, pcxView_, statusBar_}) {
        w->setContextMenuPolicy(Qt::PreventContextMenu);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            area->viewport()->setProperty(kOpensMenuProperty, true);
            area->viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
        }
        w->setProperty(kOpensMenuProperty, true);
    }
}

void MainWindow::createMenu() {
    contextMenu_ = named(new QMenu(this), "contextMenu");
    for (const CommandSpec& c : commands()) {
        if (c.command == Command::Settings) {
            languageMenu_ = contextMenu_->addMenu(QStringLiteral("Jezik/Language"));
            languageMenu_->setObjectName(QStringLiteral("languageMenu"));
            auto* group = new QActionGroup(this);
            group->setExclusive(true);
            for (std::size_t i = 0; i < languageActions_.size(); ++i) {
                const localisation::Language& language = localisation::languages()[i];
                QAction* item = languageMenu_->addAction(QString::fromUtf8(language.caption));
                item->setObjectName(QLatin1String(language.objectName));
                item->setCheckable(true);
                group->addAction(item);
                connect(item, &QAction::triggered, this,
                        [this, i] { guarded([this, i] { chooseLanguage(int(i)); }); });
                languageActions_[i] = item;
            }
            languageActions_[0]->setChecked(true);
        }
        if (c.separatorBefore) contextMenu_->addSeparator();
        // The key is shown as a label only: the window runs the commands itself
        // (runShortcut), so that a key's press is taken and its release still reaches
        // the control.
        QAction* item =
            contextMenu_->addAction(QString::fromUtf8(c.caption) + '\t' + c.keys.label());
        item->setObjectName(QLatin1String(c.objectName));
        actions_[std::size_t(c.command)] = item;
        const auto handler = c.handler;
        connect(item, &QAction::triggered, this, [this, item, handler] {
            // A checkable item has toggled its mark already; the handlers set the marks
            // themselves, so put it back first.
            if (item->isCheckable()) item->setChecked(!item->isChecked());
            guarded([this, handler] { (this->*handler)(); });
        });
    }
    action(Command::Fit)->setCheckable(true);
    action(Command::Slideshow)->setCheckable(true);
}

void MainWindow::wire() {
    connect(fileList_, &FileList::chosen, this,
            [this] { guarded([this] { viewing_->openSelectedFile(); }); });
    // A key or a button pressed in the list stops the slideshow.
    connect(fileList_, &FileList::keyPressed, this, [this] { slideshow_->setOn(false); });
    connect(fileList_, &FileList::mousePressed, this, [this] { slideshow_->setOn(false); });
    connect(fileList_, &FileList::keyReleased, this, [this](QKeyEvent* event) {
        // A held key repeats its press and its release here; only the real release acts, so
        // a held Delete asks once and a held zoom key zooms once.
        if (event->isAutoRepeat()) return;
        guarded([this, event] {
            switch (keyOf(*event)) {
            case Key::Delete:
                viewing_->deleteSelectedFile();
                break;
            case Key::KeypadPlus:
            case Key::EqualsPlus:
                viewing_->zoomIn();
                break;
            case Key::KeypadMinus:
            case Key::Minus:
            case Key::SlashQuestion:
                viewing_->zoomOut();
                break;
            default:
                break;
            }
        });
    });
    // Switching back to the program (and once at start) refreshes the list.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive) guarded([this] { viewing_->refreshList(); });
            });
    // A JPEG that fails while it decodes: the default error report; its rows stay on view.
    pictureView_->onError = [this](const PictureError& e) {
        viewing_->noteDrawingFailure(e);
        updateStatus();
        showError(e);
    };
    connect(viewing_, &ViewingController::progressChanged, this, [this](int percent) {
        const int left = progressLeft();
        loadProgress_->setGeometry(left, 2, statusBar_->width() - left, 19);
        loadProgress_->show();
        loadProgress_->setValue(percent);
    });
    connect(viewing_, &ViewingController::progressEnded, loadProgress_, &QWidget::hide);
    // What a picture could not show is known once it has been drawn.
    connect(viewing_, &ViewingController::progressEnded, this, [this] { updateStatus(); });
    connect(viewing_, &ViewingController::viewChanged, this, [this] { updateStatus(); });

    slideshow_->setListPosition([this] {
        return Slideshow::ListPosition{fileList_->itemIndex(), fileList_->count()};
    });
    connect(slideshow_, &Slideshow::entryChosen, this,
            [this](int index) { guarded([this, index] { viewing_->openEntry(index); }); });
    connect(slideshow_, &Slideshow::onChanged, action(Command::Slideshow), &QAction::setChecked);
    connect(settings_, &settings::CurrentSettings::changed, this,
            [this](const settings::Settings& value) { slideshow_->setDirection(value.direction); });
    // The screen's colours: the setting, the screen's profile as the desktop changes it.
    screenProfile_ = new ScreenProfileWatch(this);
    connect(screenProfile_, &ScreenProfileWatch::changed, this, [this] { applyColour(); });
    connect(settings_, &settings::CurrentSettings::changed, this, [this] { applyColour(); });
    connect(pictureView_, &PictureView::doubleClicked, this,
            [this] { guarded([this] { toggleFullScreen(); }); });
    connect(pcxView_, &PictureView::doubleClicked, this,
            [this] { guarded([this] { toggleFullScreen(); }); });

    // The list follows its folder on disk, and the picture on view its file, without F5.
    folderWatch_ = new FolderWatch(this);
    connect(folderList_, &FolderList::directoryChanged, this, [this] { followOnDisk(); });
    connect(folderWatch_, &FolderWatch::folderChanged, this,
            [this] { guarded([this] { followFolderChange(*fileList_); }); });
    connect(folderWatch_, &FolderWatch::fileChanged, this, [this] {
        guarded([this] {
            if (selectedInSight()) viewing_->openSelectedFile();
        });
    });
}

bool MainWindow::selectedInSight() const {
    const auto whole = [](const QString& path) {
        return path.isEmpty() ? path : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    };
    const QString file = whole(viewing_->fileInSight());
    return !file.isEmpty() && file == whole(fileList_->fileName());
}

void MainWindow::followOnDisk() {
    if (!folderWatch_) return; // a status update while the window is being built
    // Only the selected entry's picture is read again when it changes: one from elsewhere
    // (dropped, then another folder chosen) would take the list to its folder.
    folderWatch_->follow(fileList_->directory(),
                         selectedInSight() ? viewing_->fileInSight() : QString());
}

SettingsDialog& MainWindow::settingsDialog() {
    if (settingsDialog_) return *settingsDialog_;
    settingsDialog_ = new SettingsDialog(defaultStartFolder(), this);
    settingsDialog_->setSettings(settings_->value());
    if (languageLoaded_) settingsDialog_->retranslate(languageFile_);
    connect(settingsDialog_, &SettingsDialog::fitChanged, action(Command::Fit),
            &QAction::setChecked);
    connect(settingsDialog_, &SettingsDialog::saveRequested, this,
            [this] { guarded([this] { saveSettings(); }); });
    connect(settingsDialog_, &SettingsDialog::defaultsRequested, this, [this] {
        guarded([this] {
            restoreDefaultSettings();
            applyLanguage(); // the default language shows at once
        });
    });
    connect(settingsDialog_, &QDialog::accepted, this,
            [this] { guarded([this] { acceptSettings(); }); });
    return *settingsDialog_;
}

AboutDialog& MainWindow::aboutDialog() {
    if (aboutDialog_) return *aboutDialog_;
    aboutDialog_ = new AboutDialog(programFolder_ + QStringLiteral("manual.html"), this);
    if (languageLoaded_) aboutDialog_->retranslate(languageFile_);
    return *aboutDialog_;
}

bool MainWindow::runShortcut(const QKeyEvent& event) {
    for (const CommandSpec& c : commands()) {
        if (!c.keys.matches(event)) continue;
        QAction* item = action(c.command);
        if (!item->isEnabled()) return false;
        item->trigger();
        return true;
    }
    return false;
}

QPrinter& MainWindow::printer() {
    if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

// ---- layout ----

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutWidgets();
    guarded([this] {
        if (showsFullScreen()) {
            viewing_->fitToArea();
            return;
        }
        // Every resize fits the picture view, with the fit mark off too.
        viewing_->fitPicture();
        if (restoring_) {
            restorePictureAfterFullScreen(*restoring_);
            if (size() == restoring_->geometry.size()) restoring_.reset();
        }
    });
}

void MainWindow::layoutWidgets() {
    const int w = width(), h = height();
    if (showsFullScreen()) {
        panelHandle_->hide();
        pictureArea_->setGeometry(rect());
        pcxView_->setGeometry(pictureArea_->rect());
        return;
    }
    bottomStrip_->setGeometry(0, h - kBottomHeight, w, kBottomHeight);
    statusBar_->setGeometry(0, 1, w, kBottomHeight - 2);
    const int column = panelWidth();
    filePanel_->setGeometry(w - column, 0, column, h - kBottomHeight);
    folderPanel_->setGeometry(0, 0, column, kFolderPanelHeight);
    for (QWidget* control :
         {static_cast<QWidget*>(driveSelector_), static_cast<QWidget*>(folderList_),
          static_cast<QWidget*>(typeFilter_)})
        control->resize(column - kColumnMargin, control->height());
    fileListPanel_->setGeometry(0, kFolderPanelHeight, column,
                                std::max(0, filePanel_->height() - kFolderPanelHeight));
    fileList_->setGeometry(0, 0, fileListPanel_->width(), fileListPanel_->height());
    pictureArea_->setGeometry(0, 0, std::max(0, w - column), std::max(0, h - kBottomHeight));
    panelHandle_->setGeometry(w - column - kPanelHandleWidth, 0, kPanelHandleWidth,
                              filePanel_->height());
    panelHandle_->setVisible(!filePanel_->isHidden());
    pcxView_->setGeometry(0, 0, pictureArea_->width(), pictureArea_->height());
}

int MainWindow::panelWidth() const {
    const int wanted = wantedPanelWidth_ > 0 ? wantedPanelWidth_ : kColumnWidth;
    return std::clamp(wanted, kColumnWidth, std::max(kColumnWidth, width() / 2));
}

bool MainWindow::dragPanelHandle(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() != Qt::LeftButton) return false;
        panelDrag_ = {qRound(press->globalPosition().x()), panelWidth()};
        return true;
    }
    case QEvent::MouseMove: {
        if (!panelDrag_) return false;
        const auto* move = static_cast<QMouseEvent*>(event);
        const int wanted =
            panelDrag_->second + panelDrag_->first - qRound(move->globalPosition().x());
        wantedPanelWidth_ = std::clamp(wanted, kColumnWidth, std::max(kColumnWidth, width() / 2));
        layoutWidgets();
        // As a resize of the window does: the picture keeps within its area.
        guarded([this] { viewing_->fitPicture(); });
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
        panelDrag_.reset();
        return true;
    default:
        return false;
    }
}

// ---- events ----

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_) return;
    shown_ = true;
    // A picture named on the command line is drawn once the start-up steps have placed the
    // window (and fitted the picture), not first at its own size: a photo would be decoded
    // whole for one frame nobody sees.
    pictureView_->setUpdatesEnabled(false);
    guarded([this] { onFirstShow(); });
    // Only a picture larger than its area is fitted by those steps; a smaller one is drawn now.
    if (pictureView_->width() <= pictureArea_->width() &&
        pictureView_->height() <= pictureArea_->height())
        pictureView_->setUpdatesEnabled(true);
    // The start-up steps run as soon as this show has been handled, whether or not the window
    // is ever activated (a bare X server; a desktop that keeps a window started from a
    // terminal in the background).
    QMetaObject::invokeMethod(
        this, [this] { runStartUpSteps(); }, Qt::QueuedConnection);
}

bool MainWindow::event(QEvent* e) {
    const bool result = QWidget::event(e);
    if (e->type() == QEvent::WindowActivate) runStartUpSteps();
    return result;
}

void MainWindow::runStartUpSteps() {
    if (startedUp_) return;
    startedUp_ = true;
    guarded([this] { applyStoredSettings(); });
    pictureView_->setUpdatesEnabled(true);
    // The window is on screen by now, its picture with it; the icon comes after.
    QTimer::singleShot(0, this, [] { setApplicationIcon(); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    guarded([this] { storePlacement(); });
    event->accept();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this) return QWidget::eventFilter(watched, event);
    if (watched == panelHandle_ && dragPanelHandle(event)) return true;
    // Once the user acts, the window is theirs again: a late resize on the way back from full
    // screen no longer puts the old picture placement back.
    if (restoring_ && (event->type() == QEvent::KeyPress ||
                       event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel))
        restoring_.reset();
    if (event->type() == QEvent::KeyPress && QApplication::activeModalWidget() == nullptr) {
        const auto& key = *static_cast<QKeyEvent*>(event);
        if (runShortcut(key) || runViewKey(key)) return true;
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::RightButton &&
               watched->property(kOpensMenuProperty).toBool()) {
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        QTimer::singleShot(0, this, [this, at] { contextMenu_->popup(at); });
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    const QList<QUrl> items = event->mimeData()->urls();
    event->acceptProposedAction();
    // The drag source waits for nothing: the items open once the drag has ended, so that
    // message boxes for failed items run outside the drag.
    QTimer::singleShot(
        0, this, [this, items] { guarded([this, &items] { viewing_->openDroppedFiles(items); }); });
}

void MainWindow::showError(const std::exception& error) {
    boxes_->show(this, QString::fromUtf8(error.what()), kApplicationTitle, MsgButtons::OK,
                 MsgIcon::Error);
}

void MainWindow::guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        showError(e);
    }
    // Every handler runs here: opening, fitting, zooming, refreshing, deleting, resizing and
    // changing the language all keep the status bar in step through this one place.
    updateStatus();
}

void MainWindow::updateStatus() {
    const viewing::OnView view = viewing_->onView();
    statusBar_->setPanelText(0, viewing::fileText(view, statusWords_));
    followOnDisk();
    const QString picture = viewing::pictureText(view, statusWords_);
    statusBar_->setPanelText(1, picture);
    // The zoom and the frames come last in the picture's text: the panel grows to keep them
    // rather than cut them, and goes back to its width when the text is short again.
    const int needed = statusBar_->fontMetrics().horizontalAdvance(picture) + kPanelPadding;
    const int width = std::max(kPicturePanelWidth, needed);
    if (statusBar_->panelWidths().value(1) != width) {
        statusBar_->setPanels({kFilePanelWidth, width, kThirdPanelWidth});
        loadProgress_->setGeometry(progressLeft(), 2, statusBar_->width() - progressLeft(), 19);
    }
}

int MainWindow::progressLeft() const {
    const QVector<int>& widths = statusBar_->panelWidths();
    return widths.value(0) + widths.value(1) + 3;
}

void MainWindow::retranslate(const localisation::LanguageFile& file) {
    for (const CommandSpec& c : commands())
        setItemCaption(action(c.command), file.value(QLatin1String(c.captionKey)));
    languageMenu_->setTitle(file.value(QStringLiteral("Jezik")));
    statusWords_.takeFrom(file);
}

int MainWindow::showModal(QDialog& dialog) {
    return boxes_->showModal(dialog);
}

// ---- commands ----

void MainWindow::toggleFit() {
    viewing_->toggleFit();
}
void MainWindow::refreshList() {
    viewing_->refreshList();
}
void MainWindow::zoomIn() {
    viewing_->zoomIn();
}
void MainWindow::zoomOut() {
    viewing_->zoomOut();
}
void MainWindow::print() {
    viewing_->printPicture(printer(), *printDialog_);
}

void MainWindow::showAbout() {
    AboutDialog& dialog = aboutDialog();
    dialog.showProductPage();
    showModal(dialog);
}

void MainWindow::confirmExit() {
    if (boxes_->show(this, messages_.text(QStringLiteral("11")), QStringLiteral("Confirm"),
                     MsgButtons::OKCancel, MsgIcon::Question) == MsgResult::OK)
        close();
}

} // namespace orbelin
