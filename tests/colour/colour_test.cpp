// Profiles checked before lcms2 reads them, and pixels converted as lcms2 itself converts
// them, in every layout the decoders hand over.
#include "colour/colour_transform.h"
#include "colour/picture_colour.h"
#include "colour/tone_map.h"
#include "support/colour_profiles.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace orbelin::colour {
namespace {

using test::ChannelDistance;
using test::ReferenceColour;

// Checks colour conversion against lcms2's own results, mostly within a level or two. Profile
// bytes or code points become a PictureColour; Between() pairs it with a screen profile and a
// pixel layout and gives a transform, or null when there is nothing to do or the profile is
// ignored on an sRGB screen. An empty screen profile means sRGB. ConvertImage() does the same for
// a whole image, and ConvertToDisplay() uses the process-wide display setting, which the tests
// that turn it on turn off again at their end.
const std::array<int, 3> kPatches[] = {{255, 0, 0},     {0, 255, 0},  {0, 0, 255},
                                       {200, 120, 40},  {30, 60, 90}, {128, 128, 128},
                                       {255, 255, 255}, {0, 0, 0}};

// Holds a function, not the bytes, so that a profile is made when a test asks for it and not
// during static initialisation.
struct Named {
    const char* name;
    QByteArray (*make)();
};
const Named kProfiles[] = {{"P3", test::MakeP3Profile},
                           {"Adobe RGB", test::MakeAdobeRgbProfile},
                           {"swapped", test::MakeSwappedProfile}};

TEST(ColourTransformTest, EveryLayoutConvertsAsLcmsDoes) {
    for (const Named& named : kProfiles) {
        const QByteArray icc = named.make();
        const PictureColour picture = PictureColour::FromIcc(icc);
        // An ignored profile would only show up later as a missing transform; stopping here prints
        // the reason instead.
        ASSERT_EQ(picture.kind(), PictureColour::Kind::Icc) << named.name << picture.Describe();
        for (Pixels pixels :
             {Pixels::Rgb32, Pixels::Rgb32Premultiplied, Pixels::Rgba8888, Pixels::Rgba64}) {
            std::string why;
            const auto transform = Between(picture, {}, pixels, &why);
            ASSERT_TRUE(transform) << named.name << ": " << why;
            for (const auto& patch : kPatches) {
                const auto want = ReferenceColour(icc, {}, patch);
                QRgb got = 0;
                // 257 is 65535 / 255, so an 8-bit level keeps its exact share of the range: 200
                // becomes 51400. This layout gives 8-bit RGBA bytes back, hence the separate
                // output buffer.
                if (pixels == Pixels::Rgba64) {
                    const quint16 in[4] = {quint16(patch[0] * 257), quint16(patch[1] * 257),
                                           quint16(patch[2] * 257), 65535};
                    uchar out[4] = {};
                    transform->Apply(in, out, 1);
                    got = qRgba(out[0], out[1], out[2], out[3]);
                } else if (pixels == Pixels::Rgba8888) {
                    // Bytes in memory order red, green, blue, alpha, converted in place: input and
                    // output may be the same buffer.
                    uchar io[4] = {uchar(patch[0]), uchar(patch[1]), uchar(patch[2]), 255};
                    transform->Apply(io, io, 1);
                    got = qRgba(io[0], io[1], io[2], io[3]);
                } else {
                    // Serves both QRgb layouts, since a premultiplied pixel of alpha 255 equals
                    // the plain one.
                    got = qRgb(patch[0], patch[1], patch[2]);
                    transform->Apply(&got, &got, 1);
                }
                EXPECT_LE(ChannelDistance(got, want), 2)
                    << named.name << " layout " << int(pixels) << " patch " << patch[0] << ","
                    << patch[1] << "," << patch[2] << " got " << qRed(got) << "," << qGreen(got)
                    << "," << qBlue(got) << " want " << want[0] << "," << want[1] << "," << want[2];
                EXPECT_EQ(qAlpha(got), 255) << named.name;
            }
        }
    }
}

// Camera profiles often store their curves as tables rather than formulas.
QByteArray tabulatedCurveProfile() {
    std::vector<cmsUInt16Number> table(1024);
    // A gamma of 1.8 as a table. Adding 0.5 rounds to the nearest entry; the last one comes to
    // 65535.5 and is cut to 65535, so it cannot wrap round to 0.
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = cmsUInt16Number(std::pow(double(i) / 1023.0, 1.8) * 65535.0 + 0.5);
    cmsToneCurve* curve =
        cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(table.size()), table.data());
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.66, 0.33, 1.0}, {0.28, 0.65, 1.0}, {0.15, 0.07, 1.0}};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    // The three channels share one curve, so it is freed once, and only after the profile has
    // taken its own copy.
    cmsFreeToneCurve(curve);
    return test::savedAndClosed(profile);
}

// QRgb rows from matrix profiles take Qt's faster path to an sRGB screen: held to lcms2 over
// the whole cube, not only a few patches, and so is the way to a screen that is not sRGB.
TEST(ColourTransformTest, MatrixProfilesMatchLcmsOverTheWholeCube) {
    constexpr int kLevels = 18; // every 15th level, 0 to 255
    // Red and green share the x axis and blue is y, 324 x 18 pixels in all: the colour (30, 45,
    // 15) is at x = 2 * 18 + 3 = 39, y = 1.
    QImage cube(kLevels * kLevels, kLevels, QImage::Format_RGB32);
    for (int r = 0; r < kLevels; ++r)
        for (int g = 0; g < kLevels; ++g)
            for (int b = 0; b < kLevels; ++b)
                cube.setPixel(r * kLevels + g, b, qRgb(r * 15, g * 15, b * 15));
    const std::pair<const char*, QByteArray> pictures[] = {
        {"P3", test::MakeP3Profile()},
        {"Adobe RGB", test::MakeAdobeRgbProfile()},
        {"swapped", test::MakeSwappedProfile()},
        {"tabulated", tabulatedCurveProfile()}};
    for (const QByteArray& screen : {QByteArray(), test::MakeAdobeRgbProfile()}) {
        for (const auto& [name, icc] : pictures) {
            const auto transform = Between(PictureColour::FromIcc(icc), screen, Pixels::Rgb32);
            ASSERT_TRUE(transform) << name;
            // A deep copy: the cube stays unconverted for the reference, and scanLine() has no
            // shared data to detach from, so both pointers passed to Apply() are the same row.
            QImage shown = cube.copy();
            for (int y = 0; y < shown.height(); ++y)
                transform->Apply(shown.constScanLine(y), shown.scanLine(y), shown.width());
            const QImage want = test::ReferenceImage(icc, screen, cube);
            // Only the largest distance is kept, so a bad profile gives one failure instead of
            // thousands. The limit is one level, tighter than for the patches above.
            int worst = 0;
            for (int y = 0; y < cube.height(); ++y)
                for (int x = 0; x < cube.width(); ++x) {
                    const QRgb w = want.pixel(x, y);
                    worst = std::max(
                        worst, ChannelDistance(shown.pixel(x, y), {qRed(w), qGreen(w), qBlue(w)}));
                }
            EXPECT_LE(worst, 1) << name << (screen.isEmpty() ? " to sRGB" : " to Adobe RGB");
        }
    }
}

// The swapped profile turns red into green, so a conversion left out could not pass for a small
// error. The pixel read is the last of the last row, which shows that the whole image was reached.
TEST(ColourTransformTest, SwappedProfileShowsStoredRedAsGreen) {
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(qRgb(255, 0, 0));
    ASSERT_TRUE(ConvertImage(image, PictureColour::FromIcc(test::MakeSwappedProfile()), {}));
    const QRgb shown = image.pixel(3, 1);
    EXPECT_LE(qRed(shown), 2);
    EXPECT_GE(qGreen(shown), 253);
    EXPECT_LE(qBlue(shown), 2);
}

TEST(ColourTransformTest, TranslucentPixelsConvertTheirColourNotTheirAlpha) {
    const QByteArray icc = test::MakeSwappedProfile();
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    // At alpha 128 the stored colour is (100, 20, 0). It has to be divided by alpha before the
    // profile's curves apply, or it would be converted as a much darker colour.
    image.setPixel(0, 0, qPremultiply(qRgba(200, 40, 0, 128)));
    ASSERT_TRUE(ConvertImage(image, PictureColour::FromIcc(icc), {}));
    const QRgb shown = qUnpremultiply(image.pixel(0, 0));
    EXPECT_EQ(qAlpha(shown), 128);
    // Half the alpha leaves about half the levels, so one stored step is some two levels after
    // unpremultiplying; hence a wider limit than for opaque pixels.
    EXPECT_LE(ChannelDistance(shown, ReferenceColour(icc, {}, {200, 40, 0})), 3);
}

TEST(ColourTransformTest, ColourTablesAndGreyProfilesConvert) {
    const QByteArray grey = test::MakeLinearGreyProfile();
    // The pixel space must be named: a grey profile is refused for RGB pixels, as the hostile
    // cases below show.
    const PictureColour picture = PictureColour::FromIcc(grey, Space::Grey);
    ASSERT_EQ(picture.kind(), PictureColour::Kind::Icc) << picture.Describe();
    QImage indexed(2, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(64, 64, 64), qRgb(200, 200, 200)});
    indexed.setPixel(0, 0, 0);
    indexed.setPixel(1, 0, 1);
    // Taken before the indexed image is converted; a copy made afterwards would go through the
    // profile twice.
    QImage rgb = indexed.convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(ConvertImage(indexed, picture, {}));
    ASSERT_TRUE(ConvertImage(rgb, picture, {}));
    for (int x = 0; x < 2; ++x) {
        const int v = x == 0 ? 64 : 200;
        const auto want = ReferenceColour(grey, {}, {v, v, v});
        // Guards against a conversion that does nothing: 64 is 0.251 of full light, which is about
        // 137 on sRGB's curve.
        EXPECT_GT(want[0], v + 20) << "a linear grey shows lighter";
        EXPECT_LE(ChannelDistance(indexed.pixel(x, 0), want), 1) << x;
        EXPECT_LE(ChannelDistance(rgb.pixel(x, 0), want), 1) << x;
    }
}

TEST(ColourTransformTest, ToAnotherScreenProfile) {
    const QByteArray adobe = test::MakeAdobeRgbProfile();
    const QByteArray p3 = test::MakeP3Profile();
    for (const auto& patch : kPatches) {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setPixel(0, 0, qRgb(patch[0], patch[1], patch[2]));
        // Neither side is sRGB here, so both the picture's and the screen's profile have to be
        // used for the result to match.
        ASSERT_TRUE(ConvertImage(image, PictureColour::FromIcc(adobe), p3));
        EXPECT_LE(ChannelDistance(image.pixel(0, 0), ReferenceColour(adobe, p3, patch)), 2);
        // A picture without a profile is sRGB, converted all the same to a screen not sRGB.
        QImage plain(1, 1, QImage::Format_RGB32);
        plain.setPixel(0, 0, qRgb(patch[0], patch[1], patch[2]));
        ASSERT_TRUE(ConvertImage(plain, PictureColour::Srgb(), p3));
        EXPECT_LE(ChannelDistance(plain.pixel(0, 0), ReferenceColour(SrgbProfile(), p3, patch)), 2);
    }
}

// A profile we do not use leaves the picture sRGB: on a screen that is not, it converts as
// sRGB does, and still says why its own profile was not used.
TEST(ColourTransformTest, AnIgnoredProfileConvertsAsSrgb) {
    const QByteArray p3 = test::MakeP3Profile();
    const PictureColour ignored = PictureColour::Ignored("profile too large");
    std::string why;
    const auto transform = Between(ignored, p3, Pixels::Rgb32, &why);
    ASSERT_TRUE(transform);
    // The reason is filled in although a transform was made, so callers must test the pointer, not
    // the text, to learn whether there is something to convert.
    EXPECT_EQ(why, "profile too large");
    for (const auto& patch : kPatches) {
        QRgb pixel = qRgb(patch[0], patch[1], patch[2]);
        transform->Apply(&pixel, &pixel, 1);
        EXPECT_LE(ChannelDistance(pixel, ReferenceColour(SrgbProfile(), p3, patch)), 2);
    }
    EXPECT_FALSE(Between(ignored, {}, Pixels::Rgb32)) << "sRGB to sRGB is nothing to do";
}

TEST(ColourTransformTest, NothingToDoLeavesEveryByte) {
    QImage image(3, 3, QImage::Format_ARGB32);
    // A translucent colour, because a needless trip through premultiplied pixels would round it
    // and show up in the comparison.
    image.fill(qRgba(10, 20, 30, 40));
    const QImage before = image.copy();
    EXPECT_FALSE(ConvertImage(image, PictureColour::Srgb(), {}));
    EXPECT_FALSE(ConvertImage(image, PictureColour::Ignored("test"), {}));
    EXPECT_EQ(image, before);
    // With the display setting off even the swapped profile must change nothing. It is set here so
    // that the test does not depend on what ran before it.
    SetDisplay(false);
    EXPECT_FALSE(ConvertToDisplay(image, PictureColour::FromIcc(test::MakeSwappedProfile())));
    EXPECT_EQ(image, before);
    EXPECT_EQ(ToDisplay(PictureColour::FromIcc(test::MakeP3Profile()), Pixels::Rgb32), nullptr);
}

// The key is the picture's colour, the screen's profile and the pixel layout; changing the layout
// or the screen gives another transform. The first one is held throughout, so a new transform
// cannot happen to get its address.
TEST(ColourTransformTest, TransformsAreMadeOncePerPair) {
    const PictureColour p3 = PictureColour::FromIcc(test::MakeP3Profile());
    const auto first = Between(p3, {}, Pixels::Rgb32);
    EXPECT_EQ(Between(p3, {}, Pixels::Rgb32), first);
    EXPECT_NE(Between(p3, {}, Pixels::Rgba8888), first);
    EXPECT_NE(Between(p3, test::MakeAdobeRgbProfile(), Pixels::Rgb32), first);
}

TEST(ColourTransformTest, DisplaySettingAndItsGeneration) {
    const quint64 before = DisplayGeneration();
    // An empty text means the profile was accepted.
    EXPECT_EQ(SetDisplay(true, test::MakeP3Profile()), "");
    EXPECT_TRUE(DisplayOn());
    EXPECT_EQ(DisplayProfile(), test::MakeP3Profile());
    // The generation marks what a picture was converted for: once it has changed, pixels made
    // under the old number are out of date.
    EXPECT_GT(DisplayGeneration(), before);
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(qRgb(255, 0, 0));
    EXPECT_TRUE(ConvertToDisplay(image, PictureColour::Srgb())) << "sRGB red on a P3 screen";
    // P3's red is stronger than sRGB's, so the same colour needs less of it there, about 234
    // instead of 255.
    EXPECT_LT(qRed(image.pixel(0, 0)), 240);
    // A screen profile that is not one: sRGB, with the reason.
    EXPECT_EQ(SetDisplay(true, QByteArray("not a profile")), "profile too short");
    EXPECT_TRUE(DisplayOn());
    EXPECT_TRUE(DisplayProfile().isEmpty());
    SetDisplay(false);
    EXPECT_FALSE(DisplayOn());
}

TEST(ColourTransformTest, PrintingTakesSrgbAndGivesTheScreenBack) {
    const QByteArray p3 = test::MakeP3Profile();
    struct Case {
        const char* what;
        bool on;
        QByteArray screen;
        // True only where printing switches to another profile. An sRGB screen, or colour
        // management that is off, keeps its generation, so pictures already converted stay
        // current.
        bool changesWhilePrinting;
    } const cases[] = {
        {"a P3 screen", true, p3, true},
        {"an sRGB screen", true, {}, false},
        {"colour management off", false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetDisplay(c.on, c.screen);
        const quint64 screen = DisplayGeneration();
        {
            // Acts for as long as it lives: the constructor switches the screen to sRGB, and the
            // end of the block puts the old screen back.
            const PrintingInSrgb printing;
            EXPECT_EQ(DisplayOn(), c.on);
            EXPECT_TRUE(DisplayProfile().isEmpty());
            EXPECT_EQ(DisplayGeneration() != screen, c.changesWhilePrinting);
        }
        // What was converted for the screen before is current again.
        EXPECT_EQ(DisplayOn(), c.on);
        EXPECT_EQ(DisplayProfile(), c.screen);
        // The very same number comes back, not a new one, so that pictures converted before
        // printing need no second conversion.
        EXPECT_EQ(DisplayGeneration(), screen);
    }
    // A screen profile set while printing stays, with a generation never given before.
    SetDisplay(true, p3);
    quint64 seen = DisplayGeneration();
    {
        const PrintingInSrgb printing;
        // Keeps the larger of the numbers from before and during printing. The profile set below
        // needs one above both, or pixels converted for either could be taken for current.
        seen = std::max(seen, DisplayGeneration());
        // Set while the printing object still lives; its end must then leave this newer setting
        // alone and not restore the P3 screen.
        SetDisplay(true, test::MakeAdobeRgbProfile());
    }
    EXPECT_EQ(DisplayProfile(), test::MakeAdobeRgbProfile());
    EXPECT_GT(DisplayGeneration(), seen);
    SetDisplay(false);
}

TEST(PictureColourTest, DescriptionsAndNames) {
    EXPECT_EQ(PictureColour::Srgb().Describe(), "srgb");
    EXPECT_EQ(PictureColour::Srgb().DisplayName(), "");
    const PictureColour p3 = PictureColour::FromIcc(test::MakeP3Profile());
    EXPECT_EQ(p3.Describe(), "icc");
    EXPECT_EQ(p3.DisplayName(), "Display P3");
    EXPECT_EQ(PictureColour::FromIcc(test::MakeAdobeRgbProfile()).DisplayName(), "Adobe RGB");
    // A profile whose colours have no name of their own is shown just as ICC, while sRGB gives an
    // empty name.
    EXPECT_EQ(PictureColour::FromIcc(test::MakeSwappedProfile()).DisplayName(), "ICC");
    EXPECT_EQ(PictureColour::FromIcc(SrgbProfile()).DisplayName(), "");
    const PictureColour pq = PictureColour::FromCicp({9, 16, 0, false});
    EXPECT_EQ(pq.Describe(), "cicp 9/16/0");
    EXPECT_EQ(pq.DisplayName(), "HDR PQ");
    EXPECT_EQ(PictureColour::FromCicp({12, 13, 6, true}).DisplayName(), "Display P3");
    // Code points that amount to sRGB become the sRGB kind, as do unspecified ones, and so need no
    // transform on an sRGB screen.
    EXPECT_EQ(PictureColour::FromCicp({1, 13, 6, true}).Describe(), "srgb");
    EXPECT_EQ(PictureColour::FromCicp({2, 2, 2, true}).Describe(), "srgb") << "unspecified";
    EXPECT_EQ(PictureColour::Ignored("bad").Describe(), "ignored: bad");
}

TEST(PictureColourTest, CodePointsConvertAsTheirProfile) {
    // P3 primaries with sRGB's curve: the same as the P3 profile made above.
    const PictureColour cicp = PictureColour::FromCicp({12, 13, 0, true});
    const auto transform = Between(cicp, {}, Pixels::Rgb32);
    ASSERT_TRUE(transform);
    QRgb red = qRgb(255, 0, 0);
    transform->Apply(&red, &red, 1);
    EXPECT_LE(ChannelDistance(red, ReferenceColour(test::MakeP3Profile(), {}, {255, 0, 0})), 2);
    // Every transfer we show makes a transform, HDR ones at 16 bits too.
    for (int transfer : {1, 4, 5, 6, 8, 13, 14, 15, 16, 18}) {
        for (int primaries : {1, 5, 6, 9, 11, 12}) {
            const PictureColour points = PictureColour::FromCicp({primaries, transfer, 0, true});
            // Between() rightly gives null for these on an sRGB screen, so asking for a transform
            // would fail for no reason.
            if (points.kind() == PictureColour::Kind::Srgb) continue; // nothing to convert
            std::string why;
            EXPECT_TRUE(Between(points, {}, Pixels::Rgb32, &why))
                << primaries << "/" << transfer << ": " << why;
            EXPECT_TRUE(Between(points, {}, Pixels::Rgba64, &why))
                << primaries << "/" << transfer << ": " << why;
        }
    }
    // Code points we cannot show are ignored, with the reason.
    struct Unshown {
        Cicp cicp;
        const char* why;
    } const unshown[] = {{{22, 13, 0, true}, "unsupported code points 22/13"},
                         {{1, 17, 0, true}, "unsupported code points 1/17"},
                         {{9, 11, 0, true}, "unsupported code points 9/11"},
                         {{0, 13, 0, true}, "unsupported code points 0/13"},
                         {{12, 0, 0, true}, "unsupported code points 12/0"}};
    for (const Unshown& u : unshown) {
        const PictureColour ignored = PictureColour::FromCicp(u.cicp);
        EXPECT_EQ(ignored.kind(), PictureColour::Kind::Ignored) << u.why;
        // The reason names the primaries first and then the transfer, whichever of the two is the
        // unsupported one.
        EXPECT_EQ(ignored.Reason(), u.why);
        EXPECT_EQ(ignored.DisplayName(), "");
    }
}

// 16-bit PQ and HLG (through a table, then 8-bit pixels) and 8-bit ones (through lcms2's
// curves) show greys as the tone map says, to sRGB and to another screen alike.
TEST(ToneMapTest, SixteenAndEightBitHdrShowTheToneMap) {
    // Encodes linear light of 0 to 1 as an 8-bit sRGB level: a straight line near black, a power
    // curve above it.
    const auto srgb = [](double linear) {
        const double v =
            linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
        return int(std::lround(v * 255));
    };
    for (int transfer : {16, 18}) {
        const PictureColour hdr = PictureColour::FromCicp({9, transfer, 0, true});
        for (const QByteArray& screen : {QByteArray(), test::MakeAdobeRgbProfile()}) {
            // The same signal takes both routes, 16-bit samples and 8-bit pixels, so the two can
            // be checked against each other as well as against the tone map.
            const auto wide = Between(hdr, screen, Pixels::Rgba64);
            const auto narrow = Between(hdr, screen, Pixels::Rgb32);
            ASSERT_TRUE(wide && narrow) << transfer;
            for (int code = 0; code < 256; code += 5) {
                const double signal = code / 255.0;
                // Transfer 16 is PQ and 18 is HLG. Each has its own way from signal to light in
                // nits, after which both share one tone map.
                const double light = transfer == 16 ? PqToNits(signal) : HlgToNits(signal);
                // The code points carry no peak brightness, so the assumed one is what the
                // conversion has to go by.
                const int want = srgb(ToneMapped(light, kAssumedPeak));
                const quint16 in[4] = {quint16(code * 257), quint16(code * 257),
                                       quint16(code * 257), 65535};
                uchar out[4] = {};
                wide->Apply(in, out, 1);
                QRgb eight = qRgb(code, code, code);
                narrow->Apply(&eight, &eight, 1);
                // Grey is grey in every RGB space of D65 white; compared on sRGB's screen.
                if (screen.isEmpty()) {
                    EXPECT_NEAR(out[1], want, 1) << transfer << " at " << code;
                    EXPECT_NEAR(qGreen(eight), want, 1) << transfer << " at " << code;
                }
                // Near black a screen's pure gamma stretches the steps of the 8 bits on sRGB's
                // curve the 16-bit samples pass through.
                const int within = screen.isEmpty() || code >= 16 ? 2 : 4;
                // On the other screen there is no figure from the tone map, so the 16-bit result
                // is what the 8-bit one is held to.
                EXPECT_LE(ChannelDistance(eight, {out[0], out[1], out[2]}), within)
                    << transfer << " at " << code << (screen.isEmpty() ? "" : " on Adobe RGB");
                EXPECT_EQ(out[3], 255);
            }
        }
    }
}

// ST 2084's and BT.2100's own figures, and the tone map's promises: light at and below the
// knee kept, the stated peak at the screen's white, ordered throughout.
TEST(ToneMapTest, CurvesAndOperator) {
    EXPECT_NEAR(PqToNits(1.0), 10000, 1e-6);
    EXPECT_NEAR(PqToNits(0.0), 0, 1e-9);
    EXPECT_NEAR(NitsToPq(100), 0.5081, 1e-4);
    EXPECT_NEAR(NitsToPq(1000), 0.7518, 1e-4);
    // There and back, with a limit that grows with the value, so that 0.01 nits is held as
    // strictly as 4000.
    for (double nits : {0.01, 1.0, 26.0, 203.0, 1000.0, 4000.0})
        EXPECT_NEAR(PqToNits(NitsToPq(nits)), nits, nits * 1e-9);
    EXPECT_NEAR(HlgToNits(0.75), 203, 0.5) << "HLG's reference white";
    EXPECT_NEAR(HlgToNits(1.0), 1000, 1e-3);
    // Below the knee light is only divided by the reference white of 203 nits: 26 nits show as
    // 0.128 of the screen's white.
    EXPECT_NEAR(ToneMapped(26, 1000), 26 / 203.0, 1e-9) << "below the knee";
    EXPECT_NEAR(ToneMapped(85, 1000), 85 / 203.0, 1e-9) << "below the knee";
    EXPECT_NEAR(ToneMapped(1000, 1000), 1.0, 1e-9);
    EXPECT_NEAR(ToneMapped(4000, 1000), 1.0, 1e-9) << "beyond the peak";
    // A peak of 0 stands for one that is not known, and the assumed peak takes its place.
    EXPECT_NEAR(ToneMapped(203, 0), ToneMapped(203, kAssumedPeak), 1e-12);
    EXPECT_NEAR(ToneMapped(100, 150), 100 / 203.0, 1e-9) << "a peak below white: no compression";
    EXPECT_NEAR(ToneMapped(4000, 4000), 1.0, 1e-9);
    // Flat only where the spline meets the peak, within rounding.
    double before = -1;
    for (double nits = 0; nits <= 1000; nits += 0.5) {
        const double shown = ToneMapped(nits, 1000);
        // Strictly rising up to 990 nits; in the last 10 the curve flattens towards the peak and
        // neighbours may come out equal.
        EXPECT_TRUE(nits <= 990 ? shown > before : shown >= before) << nits;
        before = shown;
    }
}

TEST(PictureColourTest, BuiltFromPrimariesAndGamma) {
    // White and primaries are those of sRGB, so the curve is the only thing in which the built
    // profile differs.
    const double w[2] = {0.3127, 0.3290}, r[2] = {0.64, 0.33}, g[2] = {0.30, 0.60},
                 b[2] = {0.15, 0.06};
    // The gamma is given as the encoding exponent, 1 / 2.2. With it 128 comes out at about 129 on
    // sRGB's curve, well within the limit of 4.
    const QByteArray built = BuildRgbProfile(w, r, g, b, 1.0 / 2.2);
    ASSERT_FALSE(built.isEmpty());
    const PictureColour picture = PictureColour::FromIcc(built);
    ASSERT_EQ(picture.kind(), PictureColour::Kind::Icc) << picture.Describe();
    // Gamma 2.2 and sRGB's curve differ little in the middle, most near black.
    QImage image(1, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(128, 128, 128));
    ASSERT_TRUE(ConvertImage(image, picture, {}));
    EXPECT_LE(ChannelDistance(image.pixel(0, 0), {128, 128, 128}), 4);
    EXPECT_TRUE(BuildRgbProfile(w, r, g, b, 0).isEmpty()) << "no gamma";
}

// A profile's bytes with a big-endian word written at offset.
QByteArray withWord(QByteArray bytes, int offset, quint32 value) {
    // The array came in by value, so writing detaches it and the caller's profile stays as it was.
    // Nothing checks the offset: four bytes must exist there.
    qToBigEndian(value, bytes.data() + offset);
    return bytes;
}

// The offset of a tag's entry in the tag table, or -1.
int tagEntry(const QByteArray& bytes, const char* signature) {
    // An ICC profile has a 128-byte header, then the number of tags, then 12 bytes for each tag:
    // signature, offset and size. The third entry is therefore at 132 + 2 * 12 = 156.
    const quint32 count = qFromBigEndian<quint32>(bytes.constData() + 128);
    for (quint32 i = 0; i < count; ++i) {
        const int at = 132 + int(i) * 12;
        if (std::memcmp(bytes.constData() + at, signature, 4) == 0) return at;
    }
    return -1;
}

// A profile whose rXYZ tag is replaced by a colour table tag of this content.
QByteArray withLutTag(const QByteArray& profile, const QByteArray& tag) {
    // The new tag goes at the end, so nothing else moves; the entry then gets the old profile size
    // as its offset. The profile must have an rXYZ entry, since a result of -1 is not caught here.
    QByteArray bytes = profile + tag;
    const int entry = tagEntry(bytes, "rXYZ");
    bytes = withWord(bytes, entry + 4, quint32(profile.size()));
    bytes = withWord(bytes, entry + 8, quint32(tag.size()));
    // The size field in the header has to grow too, or the profile would be refused for that
    // before its table is looked at.
    return withWord(bytes, 0, quint32(bytes.size()));
}

// Builds a 16-bit table tag with just 64 bytes of data after its header, whatever size it claims.
// Three inputs, three outputs and a grid of 17 need 17 * 17 * 17 * 3 * 2 = 29478 bytes, far past
// the tag's end. With eight inputs and a grid of 255 the count of entries no longer fits 64 bits.
QByteArray lut16(int inputs, int outputs, int grid, int curveEntries) {
    // The length is given because the text holds zero bytes, at which a plain C string would end.
    QByteArray tag("mft2\0\0\0\0", 8);
    tag += char(inputs);
    tag += char(outputs);
    tag += char(grid);
    tag += '\0';
    tag += QByteArray(36, '\0'); // the matrix
    // The entry counts of the input and output curves, high byte first: 256 is written as 1, 0.
    tag += char(curveEntries >> 8);
    tag += char(curveEntries & 0xFF);
    tag += char(curveEntries >> 8);
    tag += char(curveEntries & 0xFF);
    tag += QByteArray(64, '\0');
    return tag;
}

QByteArray lutAtoB(quint32 clutOffset, unsigned char grid) {
    QByteArray tag("mAB \0\0\0\0\3\3\0\0", 12);
    tag += QByteArray(16, '\0');
    // The header is 32 bytes long and its word at 24 says where the colour table starts. An offset
    // of 32 reaches the table appended below, while 4000 points past the end of the tag.
    tag = withWord(tag + QByteArray(4, '\0'), 24, clutOffset);
    QByteArray clut(20, '\0');
    // One grid size for each of the three inputs. At 255 the table would take 255 * 255 * 255 * 3
    // * 2 bytes, nearly 100 million.
    for (int i = 0; i < 3; ++i)
        clut[i] = char(grid);
    // Two bytes a sample.
    clut[16] = 2;
    return tag + clut + QByteArray(64, '\0');
}

TEST(PictureColourTest, HostileProfilesAreIgnoredWithTheirReason) {
    const QByteArray good = test::MakeP3Profile();
    // The profile must pass untouched, or the cases below could be refused for something other
    // than the fault put into them.
    ASSERT_EQ(CheckIcc(good), "");
    const int rxyz = tagEntry(good, "rXYZ");
    ASSERT_GE(rxyz, 0);
    struct Case {
        const char* fault;
        QByteArray bytes;
        Space space;
        std::string reason;
    };
    // The description as a text of four thousand million records (lcms2 would allocate them).
    const int desc = tagEntry(good, "desc");
    const quint32 descAt = qFromBigEndian<quint32>(good.constData() + desc + 4);
    // One case overwrites the word 8 bytes into this tag, which is the number of records only in a
    // tag of this type.
    ASSERT_EQ(QByteArray(good.constData() + descAt, 4), "mluc");
    // This is the entry of the red curve tag; curveAt below is where the curve itself starts.
    const int cprt = tagEntry(good, "rTRC");
    const quint32 curveAt = qFromBigEndian<quint32>(good.constData() + cprt + 4);
    QByteArray huge = good;
    // One byte over the limit. The case also writes the new length into the size field, so that
    // only the limit can be what refuses it.
    huge.resize(qsizetype(kMaxProfileBytes) + 1);
    // The cases start from sound profiles, and where a change would trip an earlier check the
    // related fields are adjusted too. A tag table of 150 entries ends at 132 + 150 * 12 = 1932,
    // past the profile, though the count itself is allowed. The offset 0x7FFFFFF0 plus a tag's
    // length goes beyond a signed 32-bit number, so the sum must be worked out in something wider.
    const Case cases[] = {
        {"empty", QByteArray(), Space::Rgb, "profile too short"},
        {"a header only", good.left(100), Space::Rgb, "profile too short"},
        {"beyond the size limit", withWord(huge, 0, quint32(huge.size())), Space::Rgb,
         "profile too large"},
        {"no acsp", withWord(good, 36, 0x41424344), Space::Rgb, "not an ICC profile"},
        {"cut short", good.left(good.size() - 40), Space::Rgb, "profile truncated"},
        {"size field tiny", withWord(good, 0, 20), Space::Rgb, "profile size field wrong"},
        {"a device link", withWord(good, 12, 0x6C696E6B), Space::Rgb,
         "a link profile describes no picture"},
        {"Lab data", withWord(good, 16, 0x4C616220), Space::Rgb, "unsupported colour space Lab "},
        {"odd connection space", withWord(good, 20, 0x41424344), Space::Rgb,
         "unsupported connection space ABCD"},
        {"a million tags", withWord(good, 128, 1000000), Space::Rgb, "too many tags"},
        {"tag table past the end", withWord(good, 128, 150), Space::Rgb,
         "tag table outside the profile"},
        {"tag offset past the end", withWord(good, rxyz + 4, 0x7FFFFFF0), Space::Rgb,
         "tag rXYZ outside the profile"},
        {"tag length past the end", withWord(good, rxyz + 8, 0x7FFFFFF0), Space::Rgb,
         "tag rXYZ outside the profile"},
        {"tag inside the header", withWord(good, rxyz + 4, 16), Space::Rgb,
         "tag rXYZ outside the profile"},
        {"a huge lut16 grid", withLutTag(good, lut16(8, 3, 255, 256)), Space::Rgb,
         "colour table too large"},
        {"lut16 table past its tag", withLutTag(good, lut16(3, 3, 17, 256)), Space::Rgb,
         "colour table outside its tag"},
        {"lut16 of no inputs", withLutTag(good, lut16(0, 3, 2, 256)), Space::Rgb,
         "colour table with 0 inputs and 3 outputs"},
        {"AtoB table past its tag", withLutTag(good, lutAtoB(4000, 2)), Space::Rgb,
         "colour table outside its tag"},
        {"AtoB huge grid", withLutTag(good, lutAtoB(32, 255)), Space::Rgb,
         "colour table too large"},
        {"a text of countless records", withWord(good, int(descAt) + 8, 0xFFFFFFF0), Space::Rgb,
         "text tag desc of a wrong size"},
        {"a curve of countless entries",
         withWord(withWord(good, int(curveAt), 0x63757276), int(curveAt) + 8, 0x7FFFFFFF),
         Space::Rgb, "curve tag rTRC of a wrong size"},
        {"RGB profile in a CMYK picture", good, Space::Cmyk, "a RGB profile for CMYK pixels"},
        {"grey profile in an RGB picture", test::MakeLinearGreyProfile(), Space::Rgb,
         "a grey profile for RGB pixels"},
    };
    for (const Case& c : cases) {
        const PictureColour colour = PictureColour::FromIcc(c.bytes, c.space);
        EXPECT_EQ(colour.kind(), PictureColour::Kind::Ignored) << c.fault;
        EXPECT_EQ(colour.Reason(), c.reason) << c.fault;
        EXPECT_EQ(colour.Describe(), "ignored: " + c.reason) << c.fault;
        EXPECT_EQ(colour.DisplayName(), "") << c.fault;
        std::string why;
        EXPECT_FALSE(Between(colour, {}, Pixels::Rgb32, &why)) << c.fault;
        // The reason travels with the ignored colour, so whoever asks for a transform later still
        // learns why there is none.
        EXPECT_EQ(why, c.reason) << c.fault;
    }
}

// At namespace scope because Qt takes a plain function pointer as its message handler, which
// cannot capture a local list.
std::vector<std::string> messages;
void keepMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
    messages.push_back(text.toStdString());
}

// Qt's ICC reader runs the matrix profiles lcms2 has judged; what it does not like in them
// (here a description stored as plain text) is not told on stderr.
TEST(ColourTransformTest, NothingIsLogged) {
    QByteArray bytes = test::MakeP3Profile();
    const int desc = tagEntry(bytes, "desc");
    const quint32 at = qFromBigEndian<quint32>(bytes.constData() + desc + 4);
    const quint32 length = qFromBigEndian<quint32>(bytes.constData() + desc + 8);
    QByteArray text("text\0\0\0\0Display P3", 18);
    // Padded with zeros to the length of the old description, so the replacement shifts no other
    // tag and the tag table stays right.
    text.resize(qsizetype(length), '\0');
    bytes.replace(qsizetype(at), qsizetype(length), text);
    messages.clear();
    // Installed only around the conversion and put back before the checks, so that messages from
    // elsewhere are neither caught nor lost.
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(qRgb(255, 0, 0));
    const bool converted = ConvertImage(image, PictureColour::FromIcc(bytes), {});
    qInstallMessageHandler(previous);
    EXPECT_TRUE(converted);
    // front() is evaluated only when the check fails, and then the list has at least one message.
    EXPECT_TRUE(messages.empty()) << messages.front();
}

TEST(PictureColourTest, ContentsLcmsRefusesAreIgnoredWhenTheTransformIsMade) {
    // A sane table whose red colourant tag is of a type lcms2 does not know.
    QByteArray bytes = test::MakeP3Profile();
    const int entry = tagEntry(bytes, "rXYZ");
    const quint32 offset = qFromBigEndian<quint32>(bytes.constData() + entry + 4);
    // Overwrites the type at the start of the tag's data. The tag table is untouched, so its
    // offsets and sizes still hold.
    bytes = withWord(bytes, int(offset), 0x6A756E6B); // "junk"
    const PictureColour colour = PictureColour::FromIcc(bytes);
    std::string why;
    const auto transform = Between(colour, {}, Pixels::Rgb32, &why);
    // Two outcomes are accepted: the profile is ignored at once with a reason, or it is taken and
    // no transform can be made from it.
    if (colour.kind() == PictureColour::Kind::Ignored)
        EXPECT_FALSE(colour.Reason().empty());
    else
        EXPECT_FALSE(transform) << "lcms2 made a transform from a profile without red";
    // Either way a missing transform must come with a reason.
    EXPECT_FALSE(why.empty() && !transform);
}

} // namespace
} // namespace orbelin::colour
