// The animation painter on its own thread, timed by a scripted clock: delays, loops,
// disposal, stopping.
#include "display_fixtures.h"

#include "core/main_thread.h"

#include <QCoreApplication>
#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>

using namespace orbelin;
using namespace orbelin::testing;

namespace {

// Differs from all five colours in Screen's table, black included, so a pixel that shows it was
// left uncovered or was restored to the canvas.
const QRgb kBackdrop = qRgb(1, 2, 3);
const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// A test calls Load, then PlayToEnd, then compares what the callbacks recorded or what the
// composed bitmap holds. The callbacks capture this and write to shown, repeats and ended, so the
// image must go while those members still exist; TearDown sees to that before the members are
// destroyed.
class Painter : public ::testing::Test {
protected:
    // The image may already be null, because one test destroys it itself.
    void TearDown() override {
        if (image) {
            StopAllPainters(*image);
            image.reset();
        }
    }

    // Loads the recipe and records each painted frame's index and tick; stopAfter ends an
    // endless animation after that many frames.
    void Load(const GifRecipe& recipe, int stopAfter = 1000) {
        image = LoadGif(recipe, {.paletteScreen = false, .clock = &clock});
        // The tick is the scripted time, which moves only by what the painter waits for, so
        // differences between entries are exact delays and not measurements.
        ImageCache(*image).PaintCallbacks.OnFramePaint = [this, stopAfter](GifPainter* sender) {
            shown.emplace_back(sender->FrameIndex.load(), clock.now.load());
            if (int(shown.size()) >= stopAfter) sender->Stop();
        };
        ImageCache(*image).PaintCallbacks.OnPaintRepeat = [this](GifPainter*) { ++repeats; };
        ImageCache(*image).PaintCallbacks.OnPaintEnd = [this](GifPainter*) { ended = true; };
    }

    // Draws onto a canvas of the backdrop colour, then lets the painter run to its end.
    void PlayToEnd() {
        // The canvas has the picture's own size, so nothing is scaled, and its fill is what the
        // first frame is drawn over.
        canvas = QImage(image->GetWidth(), image->GetHeight(), QImage::Format_RGB32);
        canvas.fill(kBackdrop);
        {
            QPainter p(&canvas);
            image->Draw(p, canvas.rect());
        }
        GifImageCache& cache = ImageCache(*image);
        // ActivePainter becomes null both when the animation runs out and when a callback stops
        // it, so this also returns for endless files given a stopAfter.
        mainthread::WaitUntil([&] { return cache.ActivePainter == nullptr; });
    }

    std::vector<int> Frames() const {
        std::vector<int> out;
        for (const auto& s : shown)
            out.push_back(s.first);
        return out;
    }
    // Milliseconds between successive paints: n frames give n - 1 gaps, so the final frame's delay
    // does not appear, and fewer than two frames give an empty list.
    std::vector<int> Gaps() const {
        std::vector<int> out;
        for (std::size_t i = 1; i < shown.size(); ++i)
            out.push_back(int(shown[i].second - shown[i - 1].second));
        return out;
    }
    // Reads the top row only, and forces alpha to 255 so that the values compare equal to qRgb.
    // The composed bitmap must exist, so call it after a draw.
    std::vector<QRgb> ComposedRow() {
        const QImage* composed = GetComposedBitmap(*image);
        std::vector<QRgb> out;
        for (int x = 0; x < composed->width(); ++x)
            out.push_back(composed->pixel(x, 0) | 0xFF000000u);
        return out;
    }

    // Declared before image and so destroyed after it, since the image's display context keeps a
    // pointer to this clock.
    ScriptedClock clock{1000};
    std::unique_ptr<GifGraphic> image;
    QImage canvas;
    std::vector<std::pair<int, std::uint64_t>> shown;
    int repeats = 0;
    bool ended = false;
};

// A one-pixel frame. With control false MakeGif writes no control extension, so the delay given
// here never reaches the file.
FrameRecipe Timed(std::uint8_t index, int delay, bool control = true) {
    FrameRecipe f = Solid(0, 0, 1, 1, index);
    f.delay = delay;
    f.control = control;
    return f;
}

// Indices 1 to 4 are red, green, blue and white; index 0 is black.
GifRecipe Screen(int w, int h, std::vector<FrameRecipe> frames) {
    return GifRecipe{w, h, {{0, 0, 0}, kRed, kGreen, kBlue, kWhite}, 0, std::move(frames)};
}

} // namespace

TEST_F(Painter, DelaysIn12MsUnitsWithDefaultAndMinimum) {
    // delay 0, 3, 50, no control extension, 2, then a last frame
    Load(Screen(
        1, 1,
        {Timed(1, 0), Timed(2, 3), Timed(3, 50), Timed(1, 0, false), Timed(2, 2), Timed(3, 7)}));
    PlayToEnd();
    // 50 units give 50 x 12 = 600. 3 and 2 units would give 36 and 24 but are raised to 48. A
    // delay of 0 and a missing control extension both give 120. The last frame's 7 has no gap to
    // show in.
    EXPECT_EQ(Gaps(), (std::vector<int>{120, 48, 600, 120, 48}));
    EXPECT_TRUE(ended);
}

TEST_F(Painter, LoopCounts) {
    struct Case {
        const char* name;
        int loopCount; // -1: no looping extension
        int stopAfter;
        std::vector<int> frames;
        bool ends;
    } cases[] = {
        {"none plays once", -1, 1000, {0, 1}, true},
        {"count 3 plays three passes", 3, 1000, {0, 1, 0, 1, 0, 1}, true},
        {"count 0 plays until stopped", 0, 9, {0, 1, 0, 1, 0, 1, 0, 1, 0}, false},
    };
    for (const Case& c : cases) {
        // The callbacks append to the same members in every case. PlayToEnd has already seen the
        // previous painter gone, so nothing writes to them during the reset.
        shown.clear();
        repeats = 0;
        ended = false;
        FrameRecipe first = Timed(1, 5);
        first.loopCount = c.loopCount;
        Load(Screen(1, 1, {first, Timed(2, 5)}), c.stopAfter);
        PlayToEnd();
        EXPECT_EQ(Frames(), c.frames) << c.name;
        EXPECT_EQ(ended, c.ends) << c.name;
        // A stopped animation is left out, because its last recorded frame was stopped in the
        // callback before being painted.
        if (c.ends) {
            EXPECT_EQ(ComposedRow(), (std::vector<QRgb>{qRgb(0, 255, 0)}))
                << c.name << ": last frame stays";
        }
    }
}

TEST_F(Painter, RepeatsStartAtTheFrameWithTheLoopingExtension) {
    FrameRecipe third = Timed(3, 5);
    third.loopCount = 2;
    Load(Screen(1, 1, {Timed(1, 5), Timed(2, 5), third, Timed(4, 5)}));
    PlayToEnd();
    // A count of 2 means two passes in all, so the part from frame 2 on is played once more and
    // OnPaintRepeat fires once.
    EXPECT_EQ(Frames(), (std::vector<int>{0, 1, 2, 3, 2, 3}));
    EXPECT_EQ(repeats, 1);
    EXPECT_EQ(Gaps().back(), 60) << "the last frame's delay before the repeat";
}

TEST_F(Painter, FirstDrawReturnsWithFirstFramePainted) {
    // Stopped at the second frame's callback, before it is painted.
    Load(Screen(2, 1, {Solid(0, 0, 2, 1, 1), Solid(0, 0, 2, 1, 2)}), 2);
    canvas = QImage(2, 1, QImage::Format_RGB32);
    canvas.fill(kBackdrop);
    {
        QPainter p(&canvas);
        image->Draw(p, canvas.rect());
    }
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(255, 0, 0));
    ASSERT_NE(ImageCache(*image).ComposedBitmap, nullptr);
    mainthread::WaitUntil([&] { return ImageCache(*image).ActivePainter == nullptr; });
    // A repaint stretches the composed bitmap and makes no new painter.
    QImage big(6, 3, QImage::Format_RGB32);
    {
        QPainter p(&big);
        image->Draw(p, big.rect());
    }
    // The far corner of the enlarged picture is still red: the second frame, green, was recorded
    // but not painted.
    EXPECT_EQ(big.pixel(5, 2), qRgb(255, 0, 0));
    // A new painter would have reported its frames through OnFramePaint and made this grow.
    EXPECT_EQ(shown.size(), 2u);
}

TEST_F(Painter, DisposalTwoRestoresWhatLayUnderThePicture) {
    FrameRecipe a = Solid(0, 0, 2, 1, 1);
    a.disposal = 2;
    FrameRecipe b = Solid(2, 0, 2, 1, 3);
    b.disposal = 1;
    Load(Screen(4, 1, {a, b}));
    PlayToEnd();
    // Red covered pixels 0 and 1 and was cleared to the canvas colour before blue was drawn on 2
    // and 3.
    EXPECT_EQ(ComposedRow(),
              (std::vector<QRgb>{kBackdrop, kBackdrop, qRgb(0, 0, 255), qRgb(0, 0, 255)}));
}

TEST_F(Painter, DisposalThreeAfterOneIsGoneWithTheNextFrame) {
    FrameRecipe a = Solid(0, 0, 2, 1, 1);
    a.disposal = 1;
    FrameRecipe b = Solid(2, 0, 2, 1, 3);
    b.disposal = 3;
    FrameRecipe c = Solid(0, 0, 1, 1, 4);
    c.disposal = 1;
    Load(Screen(4, 1, {a, b, c}));
    PlayToEnd();
    // Red stays from the first frame, blue on pixels 2 and 3 is taken back to the canvas beneath
    // it, and white then covers pixel 0.
    EXPECT_EQ(ComposedRow(),
              (std::vector<QRgb>{qRgb(255, 255, 255), qRgb(255, 0, 0), kBackdrop, kBackdrop}));
}

TEST_F(Painter, TransparentPixelsLetEarlierFramesShow) {
    FrameRecipe a = Solid(0, 0, 3, 1, 1);
    FrameRecipe b = Solid(0, 0, 3, 1, 2);
    // Index 0 is black in the table, so a middle pixel painted despite the transparency would show
    // black instead of red.
    b.pixels = {2, 0, 2};
    b.transparent = 0;
    Load(Screen(3, 1, {a, b}));
    PlayToEnd();
    EXPECT_EQ(ComposedRow(),
              (std::vector<QRgb>{qRgb(0, 255, 0), qRgb(255, 0, 0), qRgb(0, 255, 0)}));
}

TEST_F(Painter, DroppingTheComposedBitmapStopsThePainterSafely) {
    FrameRecipe first = Timed(1, 5);
    first.loopCount = 0;
    Load(Screen(1, 1, {first, Timed(2, 5)}));
    canvas = QImage(1, 1, QImage::Format_RGB32);
    {
        QPainter p(&canvas);
        image->Draw(p, canvas.rect());
    }
    // Stop without waiting, while the painter may have a paint request on its way.
    for (int i = 0; i < 5; ++i)
        mainthread::Drain();
    DropComposedBitmap(*image);
    EXPECT_EQ(ImageCache(*image).ComposedBitmap, nullptr);
    const std::size_t before = shown.size();
    mainthread::WaitUntil([&] { return ImageCache(*image).ActivePainter == nullptr; });
    // Without the stop, the endless loop would run on towards Load's default limit of 1000 frames
    // and break this bound.
    EXPECT_LE(shown.size(), before + 1) << "at most the callback already on its way";
    EXPECT_EQ(ImageCache(*image).ComposedBitmap, nullptr) << "nothing painted after the stop";
}

TEST_F(Painter, DestroyingTheImageWhilePlayingWaitsForThePainter) {
    FrameRecipe first = Timed(1, 5);
    first.loopCount = 0;
    Load(Screen(1, 1, {first, Timed(2, 5)}));
    canvas = QImage(1, 1, QImage::Format_RGB32);
    {
        QPainter p(&canvas);
        image->Draw(p, canvas.rect());
    }
    for (int i = 0; i < 3; ++i)
        mainthread::Drain();
    // The drains and processEvents below give any leftover request its chance to run against the
    // destroyed image; the test passes by getting through them.
    image.reset(); // must stop and wait, and leave nothing to run later
    for (int i = 0; i < 10; ++i)
        mainthread::Drain();
    QCoreApplication::processEvents();
    SUCCEED();
}

TEST_F(Painter, WithoutThreadTheAnimationPlaysInsideTheCall) {
    Load(Screen(1, 1, {Timed(1, 5), Timed(2, 2000)}));
    // Must be set before Draw. Without dfThreaded, Draw returns only after the last frame, so the
    // checks below need no wait and the canvas itself ends up green.
    image->DrawFlags = GIFDefaultDrawOptions & ~dfThreaded;
    canvas = QImage(1, 1, QImage::Format_RGB32);
    canvas.fill(kBackdrop);
    {
        QPainter p(&canvas);
        image->Draw(p, canvas.rect());
    }
    EXPECT_EQ(Frames(), (std::vector<int>{0, 1}));
    EXPECT_TRUE(ended);
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(0, 255, 0));
    // The second argument selects the limit: false caps the file's 2000 units at
    // MaximumInlineDelay, true returns them unchanged.
    EXPECT_EQ(FrameDelay(*image->FrameList[1], false), MaximumInlineDelay);
    EXPECT_EQ(FrameDelay(*image->FrameList[1], true), 2000);
}
