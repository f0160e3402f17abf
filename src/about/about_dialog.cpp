/*
 * Builds the about dialog in code: three tabs of widgets set at fixed design positions, with an OK
 * button below them. The constructor sets the scaled font first and then creates the pages,
 * filling parallel arrays in which one index ties a link or entry to its widgets and its address
 * in the manual. Mouse handling is gathered in eventFilter, which the links, entries and the pages
 * and groups behind them share: it recolours what the pointer is over and passes clicked addresses
 * to a replaceable opener. The logo is loaded on each showing and dropped on hiding.
 */
#include "about/about_dialog.h"

#include "gif/gif_display.h"
#include "localisation/language_file.h"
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

// Blue is a link's resting colour and also the outline of the entry under the pointer.
const QColor kBlue(Qt::blue);
const QColor kRed(Qt::red);

QColor buttonColour(const QWidget* w) {
    return w->palette().color(QPalette::Button);
}

// Returns the pointer it was given, with its own type, so a widget can be created, named and
// stored in one expression.
template <class W> W* named(W* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

// Labels draw their text with WindowText, while text editors use Text; setting both lets one
// helper serve either kind.
void setTextColour(QWidget* w, const QColor& colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    w->setPalette(p);
}

// Text boxes are read-only, borderless and coloured like buttons.
void makeTextBox(QWidget* box) {
    // A text editor fills its background from Base and a label from Window, so both roles get the
    // button colour.
    QPalette p = box->palette();
    p.setColor(QPalette::Base, buttonColour(box));
    p.setColor(QPalette::Window, buttonColour(box));
    box->setPalette(p);
    // A plain label paints no background of its own; without this the Window colour set above
    // would not show on the entry texts.
    box->setAutoFillBackground(true);
}

// The icon and the entries' pictures are drawn here in their place and size.
QPixmap drawnIcon(QSize size, const QColor& colour, const QString& letter) {
    QPixmap pm(size);
    // A new pixmap's contents are undefined, and the corners outside the rounded shape are never
    // painted, so they must be cleared first.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(colour.darker(150));
    // Drawn one pixel in from each edge, so the antialiased outline is not cut off at the pixmap's
    // border.
    const QRectF r = QRectF(pm.rect()).adjusted(1, 1, -1, -1);
    p.drawRoundedRect(r, r.width() / 5, r.height() / 5);
    QFont f(QStringLiteral("Sans Serif"));
    f.setBold(true);
    // The letter is six tenths of the height, rounded down: a 32 pixel icon gives 19. The lower
    // bound of 1 is there because a font's pixel size must be above zero.
    f.setPixelSize(std::max(1, size.height() * 6 / 10));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(pm.rect(), Qt::AlignCenter, letter);
    return pm;
}

// One row of the last page. The text is read as UTF-8, and the section becomes the fragment of the
// manual's address.
struct Entry {
    const char* text;
    const char* section;
    QColor colour;
    const char* letter;
};

// What the viewer offers, each leading to its chapter of the manual.
const std::array<Entry, 4>& entries() {
    static const std::array<Entry, 4> list{{
        {"Slideshow\nSteps through the pictures of a folder, forward, backward or at random, "
         "at the interval you choose.",
         "slideshow", QColor(0x2e, 0x7d, 0x32), "S"},
        {"Fit, zoom and drag\nShrinks a large picture into the window, zooms in steps of 1.4 "
         "and lets you drag the picture about.",
         "viewing", QColor(0x1d, 0x3f, 0x8f), "Z"},
        {"Five languages\nSlovene, English, German, Slovak and a playful Slovene, switched at "
         "once from the menu.",
         "languages", QColor(0x6a, 0x1b, 0x9a), "L"},
        {"Deleting to the trash\nThe Delete key moves a picture to the desktop's trash, from "
         "where a file manager can restore it.",
         "trash", QColor(0xb7, 0x1c, 0x1c), "T"},
    }};
    return list;
}

} // namespace

// ---- FramedPanel ----

FramedPanel::FramedPanel(QWidget* parent) : QWidget(parent) {
    // With the pen equal to the brush the panel starts without a visible outline; clearing an
    // outline later means going back to this same colour.
    brush_ = buttonColour(this);
    pen_ = brush_;
}

void FramedPanel::setPenColor(const QColor& color) {
    // Mouse moves call this over and over with an unchanged colour, and leaving early spares a
    // repaint each time.
    if (pen_ == color) return;
    pen_ = color;
    update();
}

void FramedPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setBrush(brush_);
    p.setPen(pen_);
    // A one pixel pen makes an outlined rectangle one pixel wider and taller than its size. Taking
    // one off keeps the right and bottom edges visible: a 505 wide panel draws 504 and covers
    // columns 0 to 504.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- AboutDialog ----

AboutDialog::AboutDialog(const QString& manualFile, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      manualFile_(manualFile), openUrl_([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("About Orbelin"));
    const DesignScale scale;
    // Must come before the pages are created: the link and entry labels copy font() to make their
    // underlined and bold versions.
    setFont(scale.dialogFont());
    setFixedSize(scale(548), scale(400));
    // No place of its own: shown over the main window, a dialog centres itself on it.

    pages_ = named(new QTabWidget(this), "pages");
    scale.place(pages_, 8, 8, 536, 343);
    // The order of these three calls is the order of the tabs.
    createProductPage();
    createLinksPage();
    createProgramsPage();

    // A child of the dialog and not of a page, so it stays visible whichever tab is open.
    okButton_ = named(new QPushButton(QStringLiteral("OK"), this), "okButton");
    scale.place(okButton_, 432, 360, 91, 28);
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A picture already in the view is kept, so a repeated show event does not load it again.
    if (logo_->picture().graphic()) return;
    QFile file(QStringLiteral(":/about/logo.gif"));
    if (!file.open(QIODevice::ReadOnly)) return;
    // Drawn for the screen the program runs on: dithered on a palette screen like any GIF.
    auto logo = std::make_unique<GifGraphic>(ScreenDisplayContext());
    // The picture is handed to the view only after it has loaded. On failure the unique_ptr frees
    // it and the view stays empty, so the next showing tries again.
    try {
        logo->LoadFromData(file.readAll());
    } catch (const std::exception&) {
        return; // a plain page is better than no dialog
    }
    logo_->picture().SetGraphic(std::move(logo));
}

void AboutDialog::hideEvent(QHideEvent* event) {
    // Emptying the view is also what makes the next showEvent load the logo afresh.
    logo_->picture().SetGraphic(nullptr);
    QDialog::hideEvent(event);
}

void AboutDialog::createProductPage() {
    const DesignScale scale;
    // Created without a parent because addTab takes the page into the tab widget, which then owns
    // it.
    productPage_ = named(new QWidget, "productPage");
    pages_->addTab(productPage_, QStringLiteral("Orbelin 2.0"));

    // The logo is loaded while the dialog shows (see showEvent), scaled with the dialog.
    logo_ = named(new PictureView(productPage_), "logo");
    scale.place(logo_, 104, 8, 313, 53);
    logo_->setStretch(true);
    logo_->unsetCursor();
    icon_ = named(new QLabel(productPage_), "icon");
    scale.place(icon_, 240, 72, 32, 32);
    // Drawn from the label's size, so the label must already have been placed; the pixmap then
    // fills it at the current scale.
    icon_->setPixmap(drawnIcon(icon_->size(), QColor(0x1d, 0x3f, 0x8f), QStringLiteral("O")));
    makerLabel_ = named(new QLabel(QStringLiteral("Made by Kelvaro"), productPage_), "makerLabel");
    makerLabel_->move(scale(56), scale(64));
    // Only the position comes from the design; the width and height follow the text in the current
    // font.
    makerLabel_->adjustSize();

    descriptionFrame_ = named(new QGroupBox(productPage_), "descriptionFrame");
    scale.place(descriptionFrame_, 8, 112, 513, 185);
    description_ = named(new QTextEdit(descriptionFrame_), "description");
    scale.place(description_, 2, 18, 503, 165);
    description_->setReadOnly(true);
    description_->setFrameShape(QFrame::NoFrame);
    makeTextBox(description_);
    description_->setPlainText(QStringLiteral(
        "Orbelin shows JPG, GIF, BMP, ICO, PCX, PNG, WebP, TIFF, TGA, AVIF, HEIC and JPEG XL "
        "pictures, SVG drawings and Windows metafiles (WMF and EMF).\n"
        "The menu opens with the right mouse button anywhere in the window.\n"
        "Five interface languages, a slideshow, fit to window, moving and zooming the "
        "picture, and drag and drop of pictures onto the window.\n"
        "\n"
        "Orbelin prikazuje slike JPG, GIF, BMP, ICO, PCX, PNG, WebP, TIFF, TGA, AVIF, HEIC in "
        "JPEG XL, risbe SVG in metadatoteke Windows (WMF in EMF).\n"
        "Meni odpreš z desnim gumbom miške kjerkoli v oknu.\n"
        "Pet jezikov, slideshow, stiskanje v okno, premikanje in zoomiranje slike ter "
        "vlečenje slik v okno (drag and drop)."));
    // Centring has to follow setPlainText, since it changes only the paragraphs that exist by
    // then. The cursor is separate from the editor's own, so selecting the whole document here
    // shows no selection on screen.
    QTextCursor all(description_->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    all.mergeBlockFormat(centred);
}

void AboutDialog::createLinksPage() {
    const DesignScale scale;
    linksPage_ = named(new QWidget, "linksPage");
    pages_->addTab(linksPage_, QStringLiteral("Links"));
    homepageGroup_ = named(new QGroupBox(QStringLiteral("Homepage"), linksPage_), "homepageGroup");
    scale.place(homepageGroup_, 8, 16, 505, 145);
    authorGroup_ =
        named(new QGroupBox(QStringLiteral("About the author"), linksPage_), "authorGroup");
    scale.place(authorGroup_, 16, 184, 497, 113);

    // Positions are design units inside the link's own frame, not on the page.
    struct Link {
        QGroupBox* frame;
        int left, top;
        const char* description;
        const char* section;
    };
    // A row's place here is the link's number in links_ and linkUrls_, both of which hold six, and
    // its name counts from 1. The last two rows are Slovene counterparts that lead to the same
    // sections as the first two.
    const Link links[] = {
        {homepageGroup_, 24, 24, "Orbelin home page", "orbelin"},
        {homepageGroup_, 24, 48, "More programs by Kelvaro", "programs"},
        {authorGroup_, 16, 32, "The author's page", "author"},
        {authorGroup_, 16, 72, "Write to the author", "contact"},
        {homepageGroup_, 24, 88, "Domača stran programa Orbelin", "orbelin"},
        {homepageGroup_, 24, 112, "Drugi brezplačni programi", "programs"},
    };
    for (std::size_t i = 0; i < std::size(links); ++i) {
        const Link& l = links[i];
        const QUrl url = manualAt(QLatin1String(l.section));
        linkUrls_[i] = url;
        // A reference to the array's slot, so creating the label below also stores it in links_.
        QLabel*& label = links_[i];
        label = new QLabel(l.frame);
        label->setObjectName(QStringLiteral("link%1").arg(i + 1));
        // Shows where the link leads: with a manual called manual.html the first reads "Orbelin
        // home page (manual.html#orbelin)".
        label->setText(QString::fromUtf8(l.description) + " (" + QFileInfo(manualFile_).fileName() +
                       '#' + url.fragment() + ')');
        QFont f = font();
        f.setUnderline(true);
        label->setFont(f);
        setTextColour(label, kBlue);
        label->move(scale(l.left), scale(l.top));
        label->adjustSize();
        // Without tracking, move events come only while a button is held, and hovering would not
        // colour the link.
        label->setMouseTracking(true);
        label->installEventFilter(this);
    }
    // The page and both groups are watched as well, because moving onto them is what turns the
    // links blue again.
    for (QWidget* w :
         {linksPage_, static_cast<QWidget*>(homepageGroup_), static_cast<QWidget*>(authorGroup_)}) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
}

void AboutDialog::createProgramsPage() {
    const DesignScale scale;
    programsPage_ = named(new QWidget, "programsPage");
    pages_->addTab(programsPage_, QStringLiteral("What it offers"));
    programsPage_->setMouseTracking(true);
    programsPage_->installEventFilter(this);
    // Three parallel tables, one row per entry, in design units on the page. The rows are not
    // evenly spaced, so the positions are listed and not computed.
    const QPoint shapeAt[] = {{8, 16}, {8, 88}, {8, 160}, {15, 240}};
    const QPoint imageAt[] = {{16, 21}, {16, 93}, {16, 168}, {16, 248}};
    const QPoint textAt[] = {{88, 24}, {88, 96}, {88, 168}, {88, 248}};
    for (std::size_t i = 0; i < 4; ++i) {
        const Entry& e = entries()[i];
        entryUrls_[i] = manualAt(QLatin1String(e.section));
        const QString n = QString::number(i + 1);
        // The frame is created before its picture and text. All three are siblings on the page,
        // and later siblings lie on top, so the filled frame does not cover them.
        FramedPanel* frame = entryFrames_[i] = new FramedPanel(programsPage_);
        frame->setObjectName("entryFrame" + n);
        scale.place(frame, shapeAt[i].x(), shapeAt[i].y(), 505, 65);
        QLabel* icon = entryIcons_[i] = new QLabel(programsPage_);
        icon->setObjectName("entryIcon" + n);
        scale.place(icon, imageAt[i].x(), imageAt[i].y(), 65, 57);
        // A 50 x 50 picture, shown at its own size in the top-left corner.
        icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        icon->setPixmap(drawnIcon(QSize(scale(50), scale(50)), e.colour, QLatin1String(e.letter)));
        QLabel* text = entryTexts_[i] = new QLabel(QString::fromUtf8(e.text), programsPage_);
        text->setObjectName("entryText" + n);
        scale.place(text, textAt[i].x(), textAt[i].y(), 409, 49);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QFont bold = font();
        bold.setBold(true);
        text->setFont(bold);
        makeTextBox(text);
        // Disabled so it takes no focus or selection, yet readable.
        QPalette readable = text->palette();
        // Copied from the palette after makeTextBox has changed it, so the button coloured
        // background is kept and only the disabled text colour is replaced by the active one.
        readable.setColor(QPalette::Disabled, QPalette::WindowText,
                          readable.color(QPalette::Active, QPalette::WindowText));
        text->setPalette(readable);
        // A disabled label ignores mouse events itself, but event filters run before that, so
        // hovering and clicking the text still work.
        text->setEnabled(false);
        for (QWidget* w : {static_cast<QWidget*>(frame), static_cast<QWidget*>(icon),
                           static_cast<QWidget*>(text)}) {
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
    if (openUrl_) openUrl_(url); // the result is not awaited and no error is reported
}

void AboutDialog::showProductPage() {
    pages_->setCurrentWidget(productPage_);
}

void AboutDialog::retranslate(const localisation::LanguageFile& file) {
    // The key must be the same one captionKeys reports.
    okButton_->setText(file.value(QStringLiteral("Vredu")));
}

QStringList AboutDialog::captionKeys() {
    return {QStringLiteral("Vredu")};
}

// Only OK closes the dialog: it has no cancel button, so Escape does nothing.
void AboutDialog::keyPressEvent(QKeyEvent* event) {
    // QDialog's own handler would close the dialog on Escape. Accepting the event here also keeps
    // it from travelling on to a parent.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void AboutDialog::highlightLink(int link) {
    // The other links are left as they are; they turn blue only when clearLinkHighlights runs. An
    // index out of range throws.
    QLabel* l = links_.at(std::size_t(link));
    setTextColour(l, kRed);
    l->setCursor(Qt::PointingHandCursor);
}

void AboutDialog::clearLinkHighlights() {
    for (QLabel* l : links_) {
        setTextColour(l, kBlue);
        l->unsetCursor();
    }
}

void AboutDialog::outlineEntry(int entry) {
    // Goes through all the frames, so outlining one removes the outline of the one before, even
    // when the pointer passes straight between them.
    for (std::size_t i = 0; i < entryFrames_.size(); ++i)
        entryFrames_[i]->setPenColor(int(i) == entry ? kBlue : entryFrames_[i]->brushColor());
}

void AboutDialog::clearEntryOutlines() {
    for (FramedPanel* frame : entryFrames_)
        frame->setPenColor(frame->brushColor());
}

// Returning true ends an event here; everything else goes on to QDialog. Links are tested first,
// then their background, then the entries and their page.
bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress &&
        type != QEvent::MouseButtonRelease)
        return QDialog::eventFilter(watched, event);
    // The filter is installed on widgets only, and the three types let through above are all mouse
    // events, which these two casts rely on.
    auto* w = static_cast<QWidget*>(watched);
    const auto* me = static_cast<QMouseEvent*>(event);
    // A pressed widget keeps receiving the mouse until release, even when the pointer has left it.
    // Testing the position lets the user cancel a click by dragging away before letting go.
    const bool inside = w->rect().contains(me->position().toPoint());
    const bool leftUp = type == QEvent::MouseButtonRelease && me->button() == Qt::LeftButton;

    for (std::size_t i = 0; i < links_.size(); ++i) {
        if (watched != links_[i]) continue;
        if (type == QEvent::MouseMove) highlightLink(int(i));
        if (leftUp && inside) open(linkAddress(int(i)));
        return true; // the frame behind must not see it
    }
    if (watched == linksPage_ || watched == homepageGroup_ || watched == authorGroup_) {
        if (type == QEvent::MouseMove) clearLinkHighlights();
        return true;
    }
    for (std::size_t i = 0; i < entryFrames_.size(); ++i) {
        if (watched == entryFrames_[i]) {
            if (type == QEvent::MouseMove) outlineEntry(int(i));
            // The frame opens at any button's release, the picture and text at the left's.
            if (type == QEvent::MouseButtonRelease && inside) open(entryAddress(int(i)));
            return true;
        }
        // The picture and text lie over the frame and receive the mouse in its place, so they
        // outline the same entry and open the same address.
        if (watched == entryIcons_[i] || watched == entryTexts_[i]) {
            if (type == QEvent::MouseMove) outlineEntry(int(i));
            if (leftUp && inside) open(entryAddress(int(i)));
            return true;
        }
    }
    if (watched == programsPage_) {
        // Reached when the pointer is on the page between or beside the entries, so no outline is
        // left behind.
        if (type == QEvent::MouseMove) clearEntryOutlines();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace orbelin
