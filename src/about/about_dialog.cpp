#include "about/about_dialog.h"

#include "gif/gif_display.h"
#include "widgets/dialog_scale.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>

namespace orbelin {
namespace {

const QColor kBlue(Qt::blue); // clBlue
const QColor kRed(Qt::red);   // clRed

QColor buttonColour(const QWidget* w) {
    return w->palette().color(QPalette::Button);
}

template <class W> W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

void setTextColour(QWidget* w, const QColor& colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    w->setPalette(p);
}

// Text boxes are read-only, borderless and coloured like buttons.
void makeTextBox(QWidget* box) {
    QPalette p = box->palette();
    p.setColor(QPalette::Base, buttonColour(box));
    p.setColor(QPalette::Window, buttonColour(box));
    box->setPalette(p);
    box->setAutoFillBackground(true);
}

// The icon and the entries' pictures are drawn here in their place and size.
QPixmap drawnIcon(QSize size, const QColor& colour, const QString& letter) {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(colour.darker(150));
    const QRectF r = QRectF(pm.rect()).adjusted(1, 1, -1, -1);
    p.drawRoundedRect(r, r.width() / 5, r.height() / 5);
    QFont f(QStringLiteral("Sans Serif"));
    f.setBold(true);
    f.setPixelSize(std::max(1, size.height() * 6 / 10));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(pm.rect(), Qt::AlignCenter, letter);
    return pm;
}

struct Entry {
    const char* text;
    const char* section;
    QColor colour;
    const char* letter;
};

const std::array<Entry, 4>& entries() {
    static const std::array<Entry, 4> list{{
        {"orbelin-decode\nDecodes a picture with the viewer's own readers, without a window, "
         "and prints what it found.",
         "decode", QColor(0x2e, 0x7d, 0x32), "D"},
        {"scripts/run\nBuilds the viewer on a fresh Debian machine and starts it.", "run",
         QColor(0x1d, 0x3f, 0x8f), "R"},
        {"scripts/test\nBuilds with the address and undefined-behaviour checkers and runs "
         "every test.",
         "test", QColor(0xb7, 0x1c, 0x1c), "T"},
        {"scripts/make-samples.py\nWrites one small picture of each kind the viewer shows.",
         "samples", QColor(0x6a, 0x1b, 0x9a), "S"},
    }};
    return list;
}

} // namespace

// ---- FramedPanel ----

FramedPanel::FramedPanel(QWidget* parent) : QWidget(parent) {
    brush_ = buttonColour(this);
    pen_ = brush_;
}

void FramedPanel::SetPenColor(const QColor& color) {
    if (pen_ == color) return;
    pen_ = color;
    update();
}

void FramedPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setBrush(brush_);
    p.setPen(pen_);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- AboutDialog ----

AboutDialog::AboutDialog(const QString& manualFile, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      OpenUrl([](const QUrl& url) { QDesktopServices::openUrl(url); }), manualFile_(manualFile) {
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("About Orbelin"));
    const DesignScale scale;
    setFont(scale.dialogFont());
    setFixedSize(scale(548), scale(400));
    move(60, 87);

    PageControl1 = named(new QTabWidget(this), "PageControl1");
    scale.place(PageControl1, 8, 8, 536, 343);
    createProductPage();
    createLinksPage();
    createProgramsPage();

    Button1 = named(new QPushButton(QStringLiteral("OK"), this), "Button1");
    scale.place(Button1, 432, 360, 91, 28);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &AboutDialog::Button1Click);
}

void AboutDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (Image1->Picture().graphic()) return;
    QFile file(QStringLiteral(":/about/logo.gif"));
    if (!file.open(QIODevice::ReadOnly)) return;
    auto logo = std::make_unique<GifGraphic>();
    try {
        logo->LoadFromData(file.readAll());
    } catch (const std::exception&) {
        return; // a plain page is better than no dialog
    }
    Image1->Picture().SetGraphic(std::move(logo));
}

void AboutDialog::hideEvent(QHideEvent* event) {
    Image1->Picture().SetGraphic(nullptr);
    QDialog::hideEvent(event);
}

void AboutDialog::createProductPage() {
    const DesignScale scale;
    TabSheet1 = named(new QWidget, "TabSheet1");
    PageControl1->addTab(TabSheet1, QStringLiteral("Orbelin 2.0"));

    // The logo is loaded while the dialog shows (see showEvent), scaled with the dialog.
    Image1 = named(new PictureView(TabSheet1), "Image1");
    scale.place(Image1, 104, 8, 313, 53);
    Image1->SetStretch(true);
    Image1->unsetCursor();
    Image2 = named(new QLabel(TabSheet1), "Image2");
    scale.place(Image2, 240, 72, 32, 32);
    Image2->setPixmap(drawnIcon(Image2->size(), QColor(0x1d, 0x3f, 0x8f), QStringLiteral("O")));
    Label7 = named(new QLabel(QStringLiteral("Made by Kelvaro"), TabSheet1), "Label7");
    Label7->move(scale(56), scale(64));
    Label7->adjustSize();

    GroupBox4 = named(new QGroupBox(TabSheet1), "GroupBox4");
    scale.place(GroupBox4, 8, 112, 513, 185);
    Memo1 = named(new QTextEdit(GroupBox4), "Memo1");
    scale.place(Memo1, 2, 18, 503, 165);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    makeTextBox(Memo1);
    Memo1->setPlainText(QStringLiteral(
        "Orbelin shows JPG, GIF, BMP, ICO and PCX pictures.\n"
        "The menu opens with the right mouse button anywhere in the window.\n"
        "Five interface languages, a slideshow, fit to window, moving and zooming the "
        "picture, and drag and drop of pictures onto the window.\n"
        "\n"
        "Orbelin prikazuje slike JPG, GIF, BMP, ICO in PCX.\n"
        "Meni odpreš z desnim gumbom miške kjerkoli v oknu.\n"
        "Pet jezikov, slideshow, stiskanje v okno, premikanje in zoomiranje slike ter "
        "vlečenje slik v okno (drag and drop)."));
    QTextCursor all(Memo1->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    all.mergeBlockFormat(centred);
}

void AboutDialog::createLinksPage() {
    const DesignScale scale;
    TabSheet3 = named(new QWidget, "TabSheet3");
    PageControl1->addTab(TabSheet3, QStringLiteral("Links"));
    GroupBox1 = named(new QGroupBox(QStringLiteral("Homepage"), TabSheet3), "GroupBox1");
    scale.place(GroupBox1, 8, 16, 505, 145);
    GroupBox2 = named(new QGroupBox(QStringLiteral("About the author"), TabSheet3), "GroupBox2");
    scale.place(GroupBox2, 16, 184, 497, 113);

    struct Link {
        QLabel*& label;
        const char* name;
        QGroupBox* frame;
        int left, top;
        const char* description;
        const char* section;
    };
    const Link links[] = {
        {Label1, "Label1", GroupBox1, 24, 24, "Orbelin home page", "orbelin"},
        {Label2, "Label2", GroupBox1, 24, 48, "More programs by Kelvaro", "programs"},
        {Label3, "Label3", GroupBox2, 16, 32, "The author's page", "author"},
        {Label4, "Label4", GroupBox2, 16, 72, "Write to the author", "contact"},
        {Label5, "Label5", GroupBox1, 24, 88, "Domača stran programa Orbelin", "orbelin"},
        {Label6, "Label6", GroupBox1, 24, 112, "Drugi brezplačni programi", "programs"},
    };
    for (std::size_t i = 0; i < std::size(links); ++i) {
        const Link& l = links[i];
        const QUrl url = manualAt(QLatin1String(l.section));
        linkUrls_[i] = url;
        l.label = named(new QLabel(l.frame), l.name);
        l.label->setText(QString::fromUtf8(l.description) + " (" +
                         QFileInfo(manualFile_).fileName() + '#' + url.fragment() + ')');
        QFont f = font();
        f.setUnderline(true);
        l.label->setFont(f);
        setTextColour(l.label, kBlue);
        l.label->move(scale(l.left), scale(l.top));
        l.label->adjustSize();
        l.label->setMouseTracking(true);
        l.label->installEventFilter(this);
    }
    for (QWidget* w :
         {TabSheet3, static_cast<QWidget*>(GroupBox1), static_cast<QWidget*>(GroupBox2)}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
}

void AboutDialog::createProgramsPage() {
    const DesignScale scale;
    TabSheet4 = named(new QWidget, "TabSheet4");
    PageControl1->addTab(TabSheet4, QStringLiteral("More programs"));
    TabSheet4->setMouseTracking(true);
    TabSheet4->installEventFilter(this);
    const QPoint shapeAt[] = {{8, 16}, {8, 88}, {8, 160}, {15, 240}};
    const QPoint imageAt[] = {{16, 21}, {16, 93}, {16, 168}, {16, 248}};
    const QPoint memoAt[] = {{88, 24}, {88, 96}, {88, 168}, {88, 248}};
    for (std::size_t i = 0; i < 4; ++i) {
        const Entry& e = entries()[i];
        entryUrls_[i] = manualAt(QLatin1String(e.section));
        const QByteArray n = QByteArray::number(int(i) + 1);
        Shape[i] = named(new FramedPanel(TabSheet4), ("Shape" + n).constData());
        scale.place(Shape[i], shapeAt[i].x(), shapeAt[i].y(), 505, 65);
        Image[i] =
            named(new QLabel(TabSheet4), ("Image" + QByteArray::number(int(i) + 3)).constData());
        scale.place(Image[i], imageAt[i].x(), imageAt[i].y(), 65, 57);
        // A 50 x 50 picture, shown at its own size in the top-left corner.
        Image[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        Image[i]->setPixmap(
            drawnIcon(QSize(scale(50), scale(50)), e.colour, QLatin1String(e.letter)));
        Memo[i] = named(new QLabel(QString::fromUtf8(e.text), TabSheet4),
                        ("Memo" + QByteArray::number(int(i) + 5)).constData());
        scale.place(Memo[i], memoAt[i].x(), memoAt[i].y(), 409, 49);
        Memo[i]->setWordWrap(true);
        Memo[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QFont bold = font();
        bold.setBold(true);
        Memo[i]->setFont(bold);
        makeTextBox(Memo[i]);
        // Disabled so it takes no focus or selection, yet readable.
        QPalette readable = Memo[i]->palette();
        readable.setColor(QPalette::Disabled, QPalette::WindowText,
                          readable.color(QPalette::Active, QPalette::WindowText));
        Memo[i]->setPalette(readable);
        Memo[i]->setEnabled(false);
        for (QWidget* w : {static_cast<QWidget*>(Shape[i]), static_cast<QWidget*>(Image[i]),
                           static_cast<QWidget*>(Memo[i])}) {
            w->setMouseTracking(true);
            w->installEventFilter(this);
        }
    }
}

QUrl AboutDialog::manualAt(const QString& section) const {
    QUrl url = QUrl::fromLocalFile(QFileInfo(manualFile_).absoluteFilePath());
    url.setFragment(section);
    return url;
}

void AboutDialog::open(const QUrl& url) const {
    if (OpenUrl) OpenUrl(url); // the result is not awaited and no error is reported
}

std::array<QLabel*, 6> AboutDialog::LinkLabels() const {
    return {Label1, Label2, Label3, Label4, Label5, Label6};
}

// ---- handlers ----

void AboutDialog::Button1Click() {
    accept();
}

// Only OK closes the dialog: it has no cancel button, so Escape does nothing.
void AboutDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AboutDialog::LabelMouseMove(int label) {
    QLabel* l = LinkLabels().at(std::size_t(label));
    setTextColour(l, kRed);
    l->setCursor(Qt::PointingHandCursor);
}

void AboutDialog::GroupBox1MouseMove() {
    for (QLabel* l : LinkLabels()) {
        setTextColour(l, kBlue);
        l->unsetCursor();
    }
}

void AboutDialog::LabelClick(int label) {
    open(LinkAddress(label));
}

void AboutDialog::PanelMouseMove(int entry) {
    for (std::size_t i = 0; i < Shape.size(); ++i)
        Shape[i]->SetPenColor(int(i) == entry ? kBlue : Shape[i]->BrushColor());
}

void AboutDialog::TabSheet4MouseMove() {
    for (FramedPanel* s : Shape)
        s->SetPenColor(s->BrushColor());
}

void AboutDialog::PanelClick(int entry) {
    open(EntryAddress(entry));
}

void AboutDialog::ShapeMouseUp(int entry) {
    open(EntryAddress(entry));
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress &&
        type != QEvent::MouseButtonRelease)
        return QDialog::eventFilter(watched, event);
    auto* w = static_cast<QWidget*>(watched);
    const auto* me = static_cast<QMouseEvent*>(event);
    const bool inside = w->rect().contains(me->position().toPoint());
    const bool leftUp = type == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton;

    const auto labels = LinkLabels();
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (watched != labels[i]) continue;
        if (type == QEvent::MouseMove) LabelMouseMove(int(i));
        if (leftUp && inside) LabelClick(int(i));
        return true; // the frame behind must not see it
    }
    if (watched == TabSheet3 || watched == GroupBox1 || watched == GroupBox2) {
        if (type == QEvent::MouseMove) GroupBox1MouseMove();
        return true;
    }
    for (std::size_t i = 0; i < Shape.size(); ++i) {
        if (watched == Shape[i]) {
            if (type == QEvent::MouseMove) PanelMouseMove(int(i));
            if (type == QEvent::MouseButtonRelease && inside) ShapeMouseUp(int(i));
            return true;
        }
        if (watched == Image[i] || watched == Memo[i]) {
            if (type == QEvent::MouseMove) PanelMouseMove(int(i));
            if (leftUp && inside) PanelClick(int(i));
            return true;
        }
    }
    if (watched == TabSheet4) {
        if (type == QEvent::MouseMove) TabSheet4MouseMove();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace orbelin
