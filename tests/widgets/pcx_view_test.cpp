// The view that covers the area, as PCX pictures show in it: zoom, displayed size, fit, drawing,
// reading as PCX whatever the name, and failed loads.
#include "pcx/pcx_fixture.h"

#include "core/errors.h"
#include "core/screen.h"
#include "graphics/pcx_graphic.h"
#include "widgets/picture_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace pcxtest;
using orbelin::PcxGraphic;
using orbelin::PictureError;
using orbelin::PictureView;

namespace {

// The three channels differ, so planes stored or read in the wrong order would show up as another
// colour.
const QRgb Colour = qRgb(10, 120, 230);
const QRgb Silver = qRgb(0xC0, 0xC0, 0xC0);

// A uniform three-plane RLE picture in Colour.
Bytes UniformPcx(int width, int height, int hres = 300, int vres = 150) {
    // The header's bounds are inclusive, so a picture 1000 wide has an xmax of 999. Each plane row
    // takes one byte per pixel, which makes bytesPerLine equal to the width; no padding is added,
    // and the widths used here (1000, 20, 4) are all even.
    Header h;
    h.planes = 3;
    h.xmax = width - 1;
    h.ymax = height - 1;
    h.bytesPerLine = width;
    h.hres = hres;
    h.vres = vres;
    Bytes data;
    // Each row is its red, green and blue planes in turn. Every plane row is encoded on its own,
    // so no run crosses from one plane into the next.
    for (int y = 0; y < height; ++y)
        for (int channel : {qRed(Colour), qGreen(Colour), qBlue(Colour)})
            Append(data, RleLine(Bytes(std::size_t(width), std::uint8_t(channel))));
    return MakePcx(h, data);
}

class PcxViewTest : public ::testing::Test {
protected:
    // Widgets need one QApplication per process, so it is made only if none exists and is left
    // alive for later suites. argc and argv are static because QApplication keeps referring to
    // them after the constructor returns. The screen is pinned to 96 pixels per inch so that the
    // resolution fallback has a known value on every machine.
    static void SetUpTestSuite() {
        if (!qApp) {
            static int argc = 1;
            static char name[] = "pcx_view_tests";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
        orbelin::screen::SetPixelsPerInch(96);
        orbelin::RegisterBuiltinFormats();
    }

    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // Returns the full path, ready to load: the QFile closes as it goes out of scope, which
    // flushes the bytes first. EXPECT is used because gtest's ASSERT macros cannot leave a
    // function that returns a value.
    QString Write(const QString& name, const Bytes& bytes) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path;
    }

    // The format argument decides the encoding whatever the name says. The 3 x 2 size also differs
    // from the 4 x 3 PCX pictures it is listed beside.
    QString WriteImage(const QString& name, const char* format) {
        QImage image(3, 2, QImage::Format_RGB32);
        image.fill(qRgb(200, 10, 10));
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }

    // gtest builds a new fixture for each test, so several tests can write a big.pcx without
    // meeting each other's files.
    QTemporaryDir dir_;
};

// The PCX view as the window makes it.
class PcxView : public PictureView {
public:
    PcxView() : PictureView(nullptr, Layout::CoversArea) {}
    // Read as PCX whatever the name, as the window reads a file named .pcx.
    void loadFromFile(const QString& path) { PictureView::loadFromFile(path, "pcx"); }
    QSize pictureSize() const { return naturalSize(); }
    // Needs a picture already loaded, since the graphic is dereferenced. Casting to a reference
    // makes a graphic of another type throw std::bad_cast instead of yielding null.
    const PcxGraphic& graphic() { return dynamic_cast<const PcxGraphic&>(*picture().graphic()); }
    int xResolution() { return graphic().XResolution(); }
    int yResolution() { return graphic().YResolution(); }
};

// Counts repaints.
class CountingView : public PcxView {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* e) override {
        ++paints;
        PcxView::paintEvent(e);
    }
};

} // namespace

TEST(PcxViewGeometry, ZoomedSideRoundsHalvesToEven) {
    // Halves go to the even neighbour: 5 at 50 % is 2.5 and gives 2, while 7 at 50 % is 3.5 and
    // gives 4. A side may round down to 0. In the last case 65536 * 1000000 does not fit in 32
    // bits although the result does, so the product has to be formed in a wider type.
    struct Case {
        int side, zoom, want;
    } cases[] = {
        {1000, 56, 560}, {800, 56, 448},   {1000, 100, 1000}, {5, 50, 2},
        {7, 50, 4},      {3, 50, 2},       {1, 50, 0},        {1, 150, 2},
        {1, 250, 2},     {801, 333, 2667}, {0, 100, 0},       {65536, 1000000, 655360000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orbelin::zoomedSide(c.side, c.zoom), c.want) << c.side << " at " << c.zoom << "%";
}

TEST(PcxViewGeometry, FitZoomTakesTheTruncatedSmallerQuotient) {
    // Truncation keeps the picture inside the view: 45300 / 800 is 56.625, and rounding it up to
    // 57 would make 800 rows 456 high in a view of 453. A zero on any side tested gives 0, with no
    // division by a zero picture side.
    struct Case {
        int viewW, viewH, picW, picH, want;
    } cases[] = {
        {630, 453, 1000, 800, 56},                          // min(63, 56.625)
        {630, 453, 100, 100, 453},                          // fitting also enlarges
        {630, 453, 630, 453, 100}, {630, 453, 3, 1000, 45}, // min(21000, 45.3)
        {0, 453, 1000, 800, 0},    {630, 453, 0, 800, 0},   {630, 453, 1000, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orbelin::fitZoom(c.viewW, c.viewH, c.picW, c.picH), c.want)
            << c.picW << "x" << c.picH << " in " << c.viewW << "x" << c.viewH;
}

TEST_F(PcxViewTest, ZoomStartsAt100AndIgnoresNonPositiveAndEqualValues) {
    CountingView view;
    view.resize(200, 100);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.zoom(), 100);
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);

    // The steps run in order on one view, each starting from the zoom the last one left. That is
    // why the first 56 redraws and the second does not.
    struct Step {
        int set, wantZoom;
        bool redraws;
    } steps[] = {{0, 100, false}, {-5, 100, false}, {100, 100, false},
                 {56, 56, true},  {56, 56, false},  {250, 250, true}};
    for (const Step& s : steps) {
        // Paints still pending from showing the window or from the previous step are delivered
        // before the counter is cleared, or they would be counted for this step.
        QApplication::processEvents();
        view.paints = 0;
        view.setZoom(s.set);
        // A requested repaint arrives through the event loop, so it has to run before paints is
        // read.
        QApplication::processEvents();
        EXPECT_EQ(view.zoom(), s.wantZoom) << "set " << s.set;
        EXPECT_EQ(view.paints > 0, s.redraws) << "set " << s.set;
    }
}

TEST_F(PcxViewTest, FitsLargePictureIntoItsClientAreaAndDrawsItFromTheTopLeftOnSilver) {
    // The view covers a 632 x 455 area; its client area inside the border is 630 x 453.
    PcxView view;
    view.resize(632, 455);
    ASSERT_EQ(view.contentsRect(), QRect(1, 1, 630, 453));
    view.loadFromFile(Write("big.pcx", UniformPcx(1000, 800)));
    // The displayed size is one more than the zoomed side: 1000 + 1 here, and 560 + 1 by 448 + 1
    // after the fit. The extra pixel is not painted with picture, as the probes below show.
    EXPECT_EQ(view.displayedWidth(), 1001);
    EXPECT_EQ(view.displayedHeight(), 801);
    view.fit();
    EXPECT_EQ(view.zoom(), 56); // min(630 / 10, 453 / 8), not 455 / 8 = 56.875 either way
    EXPECT_EQ(view.displayedWidth(), 561);
    EXPECT_EQ(view.displayedHeight(), 449);

    // Drawn 560 x 448 from the client area's corner, (1, 1).
    const QImage shot = view.grab().toImage();
    // The probes use widget coordinates, which match image pixels only if the grab is not scaled
    // for a high-density screen.
    ASSERT_EQ(shot.size(), QSize(632, 455));
    // The picture covers x 1 to 560 and y 1 to 448. The probes take its first and last pixels, the
    // first pixel beyond it on each axis, and the client area's last pixel.
    struct Probe {
        int x, y;
        QRgb want;
    } probes[] = {{1, 1, Colour},   {560, 448, Colour}, {561, 1, Silver},
                  {1, 449, Silver}, {630, 453, Silver}, {300, 200, Colour}};
    for (const Probe& p : probes)
        EXPECT_EQ(Hex(shot.pixel(p.x, p.y)), Hex(p.want)) << "at " << p.x << ", " << p.y;
    EXPECT_NE(Hex(shot.pixel(0, 0)), Hex(Colour)) << "the border is not picture";
    EXPECT_NE(Hex(shot.pixel(631, 454)), Hex(Silver)) << "the border is not background";
}

TEST_F(PcxViewTest, FarZoomDrawsOnlyWhatTheViewShows) {
    PcxView view;
    view.resize(300, 200);
    view.loadFromFile(Write("big.pcx", UniformPcx(1000, 800)));
    // A scaled copy of the whole picture would take about 8 GB at four bytes a pixel, so this
    // passes only if drawing is limited to the visible part.
    view.setZoom(5000); // 50000 x 40000 drawn
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(Hex(shot.pixel(1, 1)), Hex(Colour));
    EXPECT_EQ(Hex(shot.pixel(298, 198)), Hex(Colour)); // the client area's last pixel
}

TEST_F(PcxViewTest, FitDoesNothingWithoutAPictureOrWithoutRoom) {
    PcxView view;
    view.resize(630, 453);
    // A zoom other than the default 100 shows that neither fit() nor the load in between resets
    // it.
    view.setZoom(70);
    view.fit();
    EXPECT_EQ(view.zoom(), 70) << "no picture";
    view.loadFromFile(Write("big.pcx", UniformPcx(1000, 800)));
    // The one-pixel border on each side uses up both columns.
    view.resize(2, 455);
    view.fit();
    EXPECT_EQ(view.zoom(), 70) << "a client area 0 wide gives zoom 0, which is ignored";
}

// The view shows PCX files only: whatever the name, the bytes are read as PCX.
TEST_F(PcxViewTest, LoadReadsPcxWhateverTheName) {
    const Bytes pcx = UniformPcx(4, 3);
    struct Case {
        const char* name;
        QString path;
        bool loads;
        QSize size;
    } cases[] = {
        {"upper-case .PCX", Write("a.PCX", pcx), true, {4, 3}},
        {"mixed-case .Pcx", Write("b.Pcx", pcx), true, {4, 3}},
        {"PCX bytes named .bmp", Write("c.bmp", pcx), true, {4, 3}},
        {"a bitmap named .bmp", WriteImage("d.bmp", "BMP"), false, {}},
        {"other bytes named .pcx", Write("e.pcx", Bytes(200, 'B')), false, {}},
        {"a JPEG named .pcx.jpg", WriteImage("f.pcx.jpg", "JPEG"), false, {}},
    };
    for (const Case& c : cases) {
        // A new view for each case keeps an earlier picture's size from passing for this one's.
        PcxView view;
        // Both outcomes are checked: a load that should have failed trips the first EXPECT, and an
        // unexpected PictureError trips the one in the handler.
        try {
            view.loadFromFile(c.path);
            EXPECT_TRUE(c.loads) << c.name;
            EXPECT_EQ(view.pictureSize(), c.size) << c.name;
        } catch (const PictureError& e) {
            EXPECT_FALSE(c.loads) << c.name << ": " << e.what();
        }
    }
}

TEST_F(PcxViewTest, FailedLoadKeepsPictureResolutionAndZoomAndRestoresTheCursor) {
    PcxView view;
    view.resize(630, 453);
    int changes = 0;
    Qt::CursorShape cursorDuringLoad = Qt::ArrowCursor;
    // The override cursor belongs to the whole application and is gone once the load returns, so
    // it is sampled inside the signal, while the load is still running.
    QObject::connect(&view, &PictureView::pictureChanged, [&] {
        ++changes;
        if (QGuiApplication::overrideCursor())
            cursorDuringLoad = QGuiApplication::overrideCursor()->shape();
    });
    view.loadFromFile(Write("good.pcx", UniformPcx(1000, 800, 300, 150)));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(cursorDuringLoad, Qt::WaitCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(view.xResolution(), 300);
    EXPECT_EQ(view.yResolution(), 150);
    // The client area is 628 x 451 here, so the zoom becomes min(62.8, 56.375) cut to 56. Being
    // different from 100, it would reveal a failed load that reset it.
    view.fit();

    struct Bad {
        const char* name;
        QString path;
        std::string error;
    } bad[] = {
        {"refused header", Write("bad.pcx", Bytes(300, 0)), "unrecognized PCX"},
        {"truncated data",
         [&] {
             // The first 2000 bytes keep the 128-byte PCX header whole but hold only the start of
             // the 2400 plane rows, so the failure comes from the data and not from the header.
             Bytes b = UniformPcx(1000, 800);
             b.resize(2000);
             return Write("cut.pcx", b);
         }(),
         "error loading PCX"},
        {"missing file", dir_.filePath("missing.pcx"), "Cannot open file"},
    };
    // All three failures hit the same view with no good load between them, so whatever one of them
    // damaged would still show in the next checks.
    for (const Bad& b : bad) {
        try {
            view.loadFromFile(b.path);
            ADD_FAILURE() << b.name << ": no error";
        } catch (const PictureError& e) {
            EXPECT_NE(std::string(e.what()).find(b.error), std::string::npos)
                << b.name << ": " << e.what();
        }
        EXPECT_EQ(view.pictureSize(), QSize(1000, 800)) << b.name;
        EXPECT_EQ(view.xResolution(), 300) << b.name;
        EXPECT_EQ(view.yResolution(), 150) << b.name;
        EXPECT_EQ(view.zoom(), 56) << b.name;
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << b.name;
    }
    // Only the good load has signalled; the failed ones stay silent.
    EXPECT_EQ(changes, 1);

    // A small picture loaded next keeps the reduced zoom; resolution 0 gives the screen's.
    view.loadFromFile(Write("small.pcx", UniformPcx(20, 10, 72, 0)));
    EXPECT_EQ(view.zoom(), 56);
    // Only the vertical resolution was 0, yet the horizontal 72 is replaced as well: the two are
    // used together or not at all.
    EXPECT_EQ(view.xResolution(), 96);
    EXPECT_EQ(view.yResolution(), 96);
    EXPECT_EQ(changes, 2);
}
