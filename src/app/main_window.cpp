#include "app/main_window.h"

#include "about/about_dialog.h"
#include "core/convert.h"
#include "graphics/jpeg_image.h"
#include "gif/gif_display.h"
#include "metafile/metafile.h"
#include "services/settings_store.h"
#include "widgets/keys.h"
#include "viewing/geometry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTimer>

namespace orbelin {

using viewing::CentreOffset;
using viewing::LowerExtension;
using viewing::Placement;

const QString MainWindow::kFilter = QStringLiteral(
    "Vse slike|*.jpg;*.bmp;*.ico;*.pcx;*.gif|JPEGi (*.jpg)|*.jpg|BMPji (*.bmp)|*.bmp|"
    "GIFi (*.gif)|*.gif|Ikone (*.ico)|*.ico|PCXi(*.pcx)|*.pcx|Vse (*.*)|*.*");
const QString MainWindow::kDefaultMask = QStringLiteral("*.jpg;*.bmp;*.ico;*.pcx;*.gif");
const QString MainWindow::kNotRecognized = QStringLiteral("  File format not recognized or file not found.");

namespace {
constexpr int kColumnWidth = 120;
constexpr int kBottomHeight = 24;
constexpr int kProgressLeft = 180 + 260 + 3;

const QMap<QString, QString>& builtinMessages() {
    static const QMap<QString, QString> texts{
        {"10", QStringLiteral("Tega formata pa ne poznam!!")},
        {"11", QStringLiteral("Izhod iz programa?")},
        {"30", QStringLiteral("Si prepričan, da želiš izbrisati datoteko ")},
        {"31", QStringLiteral("Brisanje")},
        {"32", QStringLiteral("Direktorij")},
        {"33", QStringLiteral("ne obstaja!")},
        {"34", QStringLiteral("Prislo je do napake pri brisanju!")},
    };
    return texts;
}

QFrame* makePanel(QWidget* parent, const char* name) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    return panel;
}

Placement placementOf(const QWidget* w) { return {w->x(), w->y(), w->width(), w->height()}; }
} // namespace

void RegisterPictureFormats() {
    RegisterBuiltinFormats();
    RegisterMetafileFormats();
    RegisterGIFFormat();
}

const std::vector<MainWindow::Command>& MainWindow::CommandTable() {
    static const std::vector<Command> table{
        {&MainWindow::meni2, "meni2", "Slideshow", 32851, &MainWindow::meni2Click},
        {&MainWindow::meni1, "meni1", "Stisni v okno", 32838, &MainWindow::meni1Click},
        {&MainWindow::Osvezi1, "Osvezi1", "Osveži seznam", 116, &MainWindow::Osvezi},
        {nullptr, "N1", nullptr, 0, nullptr},
        {&MainWindow::meni4, "meni4", "Zoomiraj", 187, &MainWindow::ZoomPlus},
        {&MainWindow::meni5, "meni5", "Odzoomiraj", 191, &MainWindow::ZoomMinus},
        {nullptr, "N3", nullptr, 0, nullptr},
        {&MainWindow::Oprogramu1, "Oprogramu1", "O programu...", 32833, &MainWindow::Oprogramu1Click},
        {nullptr, "N2", nullptr, 0, nullptr},
        {&MainWindow::Tiskaj, "Tiskaj", "Natisni...", 32848, &MainWindow::TiskajClick},
        {nullptr, "Jezik", "Jezik/Language", 0, nullptr}, // the submenu
        {&MainWindow::meni3, "meni3", "Nastavitve...", 32847, &MainWindow::meni3Click},
        {nullptr, "N4", nullptr, 0, nullptr},
        {&MainWindow::Izhod1, "Izhod1", "Izhod...", 32856, &MainWindow::Izhod1Click},
    };
    return table;
}

MainWindow::MainWindow(QStringList args, MessageBoxes* boxes, QWidget* parent)
    : QWidget(parent), args_(std::move(args)), boxes_(boxes) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kApplicationTitle);
    createComponents();
    createMenu();
    resize(752, 479); // a picture area of 632 x 455, as designed
    move(5, 57);
    qApp->installEventFilter(this);
    FormCreate();
    CreateDialogs();
    WireSettingsDialog();
}

MainWindow::~MainWindow() { qApp->removeEventFilter(this); }

void MainWindow::createComponents() {
    // Alignment order: the bottom strip spans the width, the column stands above it.
    Panel3 = makePanel(this, "Panel3");
    StatusBar2 = new StatusBar(Panel3);
    StatusBar2->setObjectName(QStringLiteral("StatusBar2"));
    StatusBar2->SetPanels({180, 260, 50});
    StatusBar2->setEnabled(false);
    ProgressBar1 = new QProgressBar(Panel3);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setGeometry(444, 4, 341, 19);

    Panel1 = makePanel(this, "Panel1");
    Panel4 = makePanel(Panel1, "Panel4");
    DriveComboBox1 = new DriveSelector(Panel4);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DriveComboBox1->setGeometry(1, 0, 113, 22);
    DirectoryListBox1 = new FolderList(Panel4);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setGeometry(1, 24, 113, 105);
    FilterComboBox1 = new TypeFilter(Panel4);
    FilterComboBox1->setObjectName(QStringLiteral("FilterComboBox1"));
    FilterComboBox1->setGeometry(1, 128, 113, 24);
    Panel5 = makePanel(Panel1, "Panel5");
    FileListBox1 = new FileList(Panel5);
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));

    DirectoryListBox1->SetFileList(FileListBox1);
    DriveComboBox1->SetDirList(DirectoryListBox1);
    FilterComboBox1->SetFileList(FileListBox1);
    FilterComboBox1->SetFilter(kFilter);
    FileListBox1->SetDirectory(DirectoryListBox1->Directory());
    FileListBox1->SetMask(kDefaultMask);

    Panel2 = makePanel(this, "Panel2");
    Image1 = new PictureView(Panel2);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(1, 1, 414, 317);
    ImageEn1 = new PcxView(Panel2);
    ImageEn1->setObjectName(QStringLiteral("ImageEn1"));
    ImageEn1->setCursor(Qt::ArrowCursor);
    ImageEn1->hide();
    Memo1 = new QPlainTextEdit(Panel2);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(-500, 64, 249, 193);
    Memo1->hide();

    Timer1 = new IntervalTimer(this);
    Timer1->SetInterval(3000);
    Timer1->SetEnabled(false);

    connect(FileListBox1, &FileList::Click, this, [this] { Guarded([this] { FileListBox1Click(); }); });
    setUpKeysDropsAndPrinting();
    Image1->OnProgress = [this](const void* sender, ProgressStage stage, std::uint8_t percent,
                                bool redrawNow, const ProgressRect& r, const std::string& msg) {
        Image1Progress(sender, stage, percent, redrawNow, r, msg);
    };
    // A JPEG that fails while it decodes: the default error report; its rows stay on view.
    Image1->OnError = [this](const PictureError& e) { ShowException(e); };

    // The popup menu opens at the right button's release, after the control has had the
    // press, any drag and the release.
    for (QWidget* w : std::initializer_list<QWidget*>{DriveComboBox1, DirectoryListBox1,
                                                      FilterComboBox1, FileListBox1, Panel2,
                                                      Image1, ImageEn1, StatusBar2}) {
        w->setContextMenuPolicy(Qt::PreventContextMenu);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            area->viewport()->setProperty("orbelinPopup", true);
            area->viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
        }
        w->setProperty("orbelinPopup", true);
    }
}

void MainWindow::createMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    for (const Command& c : CommandTable()) {
        if (QLatin1String(c.name) == QLatin1String("Jezik")) {
            Jezik = PopupMenu1->addMenu(QString::fromUtf8(c.caption));
            Jezik->setObjectName(QStringLiteral("Jezik"));
            auto* group = new QActionGroup(this);
            group->setExclusive(true);
            auto add = [&](QAction*& item, const char* name, const char* caption,
                           void (MainWindow::*handler)()) {
                item = Jezik->addAction(QString::fromUtf8(caption));
                item->setObjectName(QLatin1String(name));
                item->setCheckable(true);
                group->addAction(item);
                connect(item, &QAction::triggered, this,
                        [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
            };
            add(SLO, "SLO", "Slovenski", &MainWindow::SLOClick);
            add(UK, "UK", "English", &MainWindow::UKClick);
            add(D, "D", "Deutsch", &MainWindow::DClick);
            add(SK, "SK", "Slovaški", &MainWindow::SKClick);
            add(SK0, "SK0", "No tak... Slovenski", &MainWindow::SK0Click);
            SLO->setChecked(true);
            continue;
        }
        if (!c.item) {
            PopupMenu1->addSeparator()->setObjectName(QLatin1String(c.name));
            continue;
        }
        QAction* action = PopupMenu1->addAction(QString::fromUtf8(c.caption));
        action->setObjectName(QLatin1String(c.name));
        this->*c.item = action;
        if (c.shortcut) {
            // Shown as a label only: the window dispatches the keys itself (RunShortcut),
            // so that a key's press is taken and its release still reaches the control.
            const int vk = c.shortcut & 0xFF;
            QString key = vk == VK_OEM_PLUS ? QStringLiteral("=")
                          : vk == VK_OEM_2  ? QStringLiteral("/")
                          : vk >= 112       ? QStringLiteral("F%1").arg(vk - 111)
                                            : QString(QChar(vk));
            if (c.shortcut & kShortcutAlt) key.prepend(QStringLiteral("Alt+"));
            action->setText(action->text() + '\t' + key);
        }
        if (c.handler) {
            const auto handler = c.handler;
            connect(action, &QAction::triggered, this, [this, action, handler] {
                // A checkable action has toggled its mark already; the handlers set the marks
                // themselves, so put it back first.
                if (action->isCheckable()) action->setChecked(!action->isChecked());
                Guarded([this, handler] { (this->*handler)(); });
            });
        }
    }
    meni1->setCheckable(true);
    meni2->setCheckable(true);
}

bool MainWindow::RunShortcut(int shortcut) {
    for (const Command& c : CommandTable()) {
        if (!c.item || c.shortcut != shortcut) continue;
        QAction* action = this->*c.item;
        if (!action->isEnabled()) return false;
        action->trigger();
        return true;
    }
    return false;
}

// ---- layout ----

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutComponents();
    Guarded([this] { slikaClick(); });
}

void MainWindow::layoutComponents() {
    const int w = width(), h = height();
    Panel3->setGeometry(0, h - kBottomHeight, w, kBottomHeight);
    StatusBar2->setGeometry(0, 1, w, kBottomHeight - 2);
    Panel1->setGeometry(w - kColumnWidth, 0, kColumnWidth, h - kBottomHeight);
    Panel4->setGeometry(0, 0, kColumnWidth, 152);
    Panel5->setGeometry(0, 152, kColumnWidth, std::max(0, Panel1->height() - 152));
    FileListBox1->setGeometry(0, 0, Panel5->width(), Panel5->height());
    Panel2->setGeometry(0, 0, std::max(0, w - kColumnWidth), std::max(0, h - kBottomHeight));
    ImageEn1->setGeometry(0, 0, Panel2->width(), Panel2->height());
}

// ---- start-up and shut-down ----

void MainWindow::FormCreate() {
    setAcceptDrops(true);
    UseStartFolder = true;
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_) return;
    shown_ = true;
    Guarded([this] { FormShow(); });
    // Without a window manager (a bare X server) the window may never be activated; the
    // start-up steps must run all the same.
    QTimer::singleShot(1000, this, [this] {
        if (activated_) return;
        activated_ = true;
        Guarded([this] { FormActivate(); });
    });
}

bool MainWindow::event(QEvent* e) {
    const bool result = QWidget::event(e);
    if (e->type() == QEvent::WindowActivate && !activated_) {
        activated_ = true; // the start-up steps run once, at the first activation
        Guarded([this] { FormActivate(); });
    }
    return result;
}

int MainWindow::storedInt(const QString& name, const QString& defaultText) {
    // A value that is not a whole number counts as missing.
    return TryStrToInt(LoadStringFromRegistry(kRegistryKey, name, defaultText))
        .value_or(StrToInt(defaultText));
}

void MainWindow::applyPlacement() {
    if (LoadStringFromRegistry(kRegistryKey, QStringLiteral("windowstate"), QStringLiteral("1")) ==
        QLatin1String("1")) {
        setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    const QSize frameExtra = frameGeometry().size() - size();
    const int left = storedInt(QStringLiteral("left"), QStringLiteral("20"));
    const int top = storedInt(QStringLiteral("top"), QStringLiteral("100"));
    const int height = storedInt(QStringLiteral("height"), QStringLiteral("500"));
    const int width = storedInt(QStringLiteral("width"), QStringLiteral("780"));
    move(left, top);
    resize(this->width(), std::max(1, height - frameExtra.height()));
    resize(std::max(1, width - frameExtra.width()), this->height());
}

void MainWindow::FormActivate() {
    applyPlacement();
    ProgressBar1->hide();
    ZoomStep = viewing::DefaultZoomStep();
    Messages = builtinMessages();
    RegistryCheck();
    JezikClick();
    EnterStartFolder();
    ApplyTimerIntervalFromEdit1();
    FileListBox1->setFocus();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    Guarded([this] { FormClose(); });
    event->accept();
}

void MainWindow::FormClose() {
    if (isMaximized()) {
        SaveStringToRegistry(kRegistryKey, QStringLiteral("windowstate"), QStringLiteral("1"));
        return;
    }
    const QRect r = frameGeometry();
    SaveStringToRegistry(kRegistryKey, QStringLiteral("windowstate"), QStringLiteral("0"));
    SaveStringToRegistry(kRegistryKey, QStringLiteral("left"), QString::number(r.left()));
    SaveStringToRegistry(kRegistryKey, QStringLiteral("top"), QString::number(r.top()));
    SaveStringToRegistry(kRegistryKey, QStringLiteral("height"), QString::number(r.height()));
    SaveStringToRegistry(kRegistryKey, QStringLiteral("width"), QString::number(r.width()));
}

void MainWindow::Izhod1Click() {
    if (boxes_->Show(this, Messages.value("11"), QStringLiteral("Confirm"), MsgButtons::OKCancel,
                     MsgIcon::Question) == MsgResult::OK)
        close();
}

void MainWindow::Oprogramu1Click() {
    Form5->PageControl1->setCurrentWidget(Form5->TabSheet1);
    ShowModal(*Form5);
}

void MainWindow::SaveStringToRegistry(const QString& keyPath, const QString& name,
                                  const QString& text) {
    WriteRegistryString(keyPath, name, text);
}

QString MainWindow::LoadStringFromRegistry(const QString& keyPath, const QString& name,
                                       const QString& defaultText) {
    return ReadRegistryString(keyPath, name, defaultText);
}

void MainWindow::ShowException(const std::exception& e) {
    boxes_->Show(this, QString::fromUtf8(e.what()), kApplicationTitle, MsgButtons::OK,
                 MsgIcon::Error);
}

void MainWindow::Guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

// ---- keys and the popup menu ----

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress && QApplication::activeModalWidget() == nullptr) {
        if (RunShortcut(ShortcutOf(*static_cast<QKeyEvent*>(event)))) return true;
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::RightButton &&
               watched->property("orbelinPopup").toBool()) {
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        QTimer::singleShot(0, this, [this, at] { PopupMenu1->popup(at); });
    }
    return QWidget::eventFilter(watched, event);
}

// ---- opening pictures ----

void MainWindow::loadIntoImage1(const QString& fileName) {
    // A decode abandoned by this load sends no ending report: its bar must go with it.
    const auto* jpeg = dynamic_cast<const JpegGraphic*>(Image1->Picture().graphic());
    const bool abandoning = jpeg && jpeg->Decoding();
    Image1->LoadFromFile(fileName);
    if (abandoning) ProgressBar1->hide();
}

void MainWindow::placeLoadedPicture() {
    Image1->move(0, 0);
    Image1->move(CentreOffset(Panel2->width(), Image1->width()),
                 CentreOffset(Panel2->height(), Image1->height()));
}

void MainWindow::FileListBox1Click() {
    CurrentFileName = FileListBox1->FileName();
    if (FileListBox1->Count() == 0) return;
    try {
        if (LowerExtension(CurrentFileName) != QLatin1String(".pcx")) {
            ImageEn1->hide();
            Image1->move(-5000, Image1->y());
            QCoreApplication::processEvents();
            loadIntoImage1(CurrentFileName);
            placeLoadedPicture();
            if (meni1->isChecked()) slikaClick();
        } else {
            ImageEn1->LoadFromFile(CurrentFileName);
            ImageEn1->show();
            if (meni1->isChecked()) slika2Click();
        }
    } catch (const std::exception&) {
        boxes_->Show(this, Messages.value("10"), kApplicationTitle, MsgButtons::OK, MsgIcon::None);
    }
}

bool MainWindow::OpenNamedFile(const QString& fileName) {
    try {
        CurrentFileName = fileName;
        const QFileInfo info(fileName);
        QString folder = info.absolutePath();
        try {
            DirectoryListBox1->SetDirectory(folder);
        } catch (const std::exception&) {
        }
        FileListBox1->SetFileName(info.fileName());
        if (LowerExtension(fileName) == QLatin1String(".pcx")) {
            ImageEn1->LoadFromFile(fileName);
            ImageEn1->show();
            return true;
        }
        ImageEn1->hide();
        loadIntoImage1(fileName);
        placeLoadedPicture();
        return true;
    } catch (const std::exception&) {
        boxes_->Show(this, Messages.value("10") + kNotRecognized, kApplicationTitle,
                     MsgButtons::OK, MsgIcon::None);
        return false;
    }
}

void MainWindow::FormShow() {
    if (args_.isEmpty() || !QFileInfo(args_.first()).isFile()) return;
    UseStartFolder = false;
    OpenNamedFile(args_.first());
}

void MainWindow::Image1Progress(const void*, ProgressStage, std::uint8_t percentDone, bool,
                            const ProgressRect&, const std::string&) {
    ProgressBar1->setGeometry(kProgressLeft, 2, StatusBar2->width() - kProgressLeft, 19);
    ProgressBar1->show();
    ProgressBar1->setValue(percentDone);
    if (percentDone == 100) ProgressBar1->hide();
}

// ---- fit and zoom ----

void MainWindow::slikaClick() {
    Image1->SetStretch(true);
    const Placement p =
        viewing::FitPictureView(placementOf(Image1), Panel2->size(), AspectRatio);
    Image1->setGeometry(p.left, p.top, p.width, p.height);
}

void MainWindow::slika2Click() {
    meni1->setChecked(true);
    if (ImageEn1->DisplayedHeight() > Panel2->height() ||
        ImageEn1->DisplayedWidth() > Panel2->width())
        ImageEn1->Fit();
}

void MainWindow::meni1Click() {
    if (meni1->isChecked()) {
        meni1->setChecked(false);
        ImageEn1->SetZoom(100);
        return;
    }
    meni1->setChecked(true);
    if (LowerExtension(CurrentFileName) == QLatin1String(".pcx"))
        slika2Click();
    else
        slikaClick();
}

void MainWindow::ZoomPlus() {
    const Placement p = viewing::ZoomIn(placementOf(Image1), ZoomStep);
    Image1->setGeometry(p.left, p.top, p.width, p.height);
}

void MainWindow::ZoomMinus() {
    const Placement p = viewing::ZoomOut(placementOf(Image1), ZoomStep);
    Image1->setGeometry(p.left, p.top, p.width, p.height);
}

void MainWindow::Osvezi() {
    const int index = FileListBox1->ItemIndex();
    FileListBox1->Update();
    FileListBox1->SetItemIndex(index);
}

} // namespace orbelin
