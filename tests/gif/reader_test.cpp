// The stream reader and the object model: files built in the test, block by block.
#include "gif/gif_builder.h"
#include "gif/gif_image.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace orbelin;
using namespace orbelin::testing;

namespace {

// One load seen from outside: the tests build a file with GifBuilder, pass it through Load, and
// compare the image, the warnings in the order they came, and the error text. An empty error means
// that nothing was thrown. The image lives on the heap, so moving a Loaded leaves the frames and
// extensions at their addresses. Frames completed before an error stay readable.
struct Loaded {
    std::unique_ptr<GifImage> image = std::make_unique<GifImage>();
    std::vector<std::string> warnings;
    std::string error;
    int Frames() const { return image->FrameList.Count(); }
    // Gives a changeable frame even from a const Loaded, because constness does not pass through
    // the unique_ptr. Check Frames() first with an ASSERT, as the tests here do before relying on
    // an index.
    GifFrame& Frame(int i) const { return *image->FrameList[i]; }
};

// Turns a GifError into text so that failing files can sit in the same tables as good ones. Any
// other exception type leaves the function and fails the test.
Loaded Load(const Bytes& data) {
    Loaded r;
    r.image->WarningHandler = [&r](const void*, int severity, const std::string& m) {
        EXPECT_EQ(severity, 1);
        r.warnings.push_back(m);
    };
    try {
        r.image->LoadFromData(data.data(), data.size());
    } catch (const GifError& e) {
        r.error = e.what();
    }
    return r;
}

// A 2x2 frame of indices 0 1 / 2 3.
const Bytes Pixels2x2{0, 1, 2, 3};
// Returns a builder by value, so each test appends its blocks to its own copy. The bytes so far
// end with the global colour table, which is why Cut(Screen(), 2) lands inside that table.
GifBuilder Screen() {
    return std::move(GifBuilder().Header(2, 2));
}

// The expected list for a file that loads without a single warning.
const std::vector<std::string> None;

// The file without its last n bytes.
Bytes Cut(const GifBuilder& b, std::size_t n) {
    // n must not exceed the size of the file, or the end would come before the beginning. The cast
    // keeps the iterator offset signed.
    return Bytes(b.out.begin(), b.out.end() - static_cast<long>(n));
}

TEST(GifReader, Signatures) {
    // Only the first three letters decide, in either case: "GIFxyz" is accepted although its
    // version is unknown. The last case has a zero byte in third place, so a comparison that
    // stopped at a zero could not tell it from a short string.
    struct Case {
        const char* signature;
        std::string error;
    } cases[] = {
        {"GIF89a", ""},
        {"gif89a", ""},
        {"GiF87a", ""},
        {"GIFxyz", ""},
        {"GIX89a", gifmsg::InvalidSignature},
        {"GI\0"
         "89a",
         gifmsg::InvalidSignature},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signature);
        GifBuilder b;
        // Copies six bytes by pointer instead of going through a string, which would end after
        // "GI" in the case with the zero byte.
        b.Raw(Bytes(c.signature, c.signature + 6)).Word(2);
        b.Word(2);
        // The three zero bytes complete the screen descriptor. With the flags at zero there is no
        // global colour table, so the image follows at once and must still load as a frame.
        b.Raw({0, 0, 0}).Image(2, 2, Pixels2x2).Trailer();
        const Loaded r = Load(b.out);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.Frames(), c.error.empty() ? 1 : 0);
    }
    // Five bytes are too few for a signature, and this counts as a premature end, not as an
    // invalid signature.
    EXPECT_EQ(Load({'G', 'I', 'F', '8', '9'}).error, gifmsg::PrematureEnd);
}

// Whole files and what they load to: frames, warnings, error.
struct FileCase {
    const char* name;
    Bytes file;
    int frames;
    std::vector<std::string> warnings;
    // Empty by default, so rows for files that load can leave it out.
    std::string error = "";
};

TEST(GifReader, BlockStructure) {
    // An unknown byte where a block should start gives two warnings, in the order UnknownBlock,
    // BadTrailer. Reading then stops without an error, so a second image behind the 0x99 never
    // becomes a frame.
    const std::string UnknownBlock = gifmsg::UnknownBlock, BadTrailer = gifmsg::InvalidTrailer,
                      BadIntroducer = gifmsg::InvalidIntroducer;
    // A missing trailer is accepted silently, while an end inside a table, descriptor or comment
    // is an error. Extensions with no image directly after them count as a frame, hence two frames
    // for one image when a comment precedes the trailer. The frame of 65535 x 65535 has
    // 4,294,836,225 pixels, more than a signed 32-bit number holds, and is refused for its size
    // although hardly any data follows.
    const FileCase cases[] = {
        {"header only", GifBuilder().Header(2, 2).out, 0, None},
        {"header and trailer", Screen().Trailer().out, 0, None},
        {"no trailer", Screen().Image(2, 2, Pixels2x2).out, 1, None},
        {"zero bytes between blocks",
         Screen()
             .Raw({0, 0})
             .Image(2, 2, Pixels2x2)
             .Raw({0, 0, 0})
             .Image(2, 2, Pixels2x2)
             .Raw({0})
             .Trailer()
             .out,
         2, None},
        {"trailer byte 0x99",
         Screen().Image(2, 2, Pixels2x2).Raw({0x99}).out,
         1,
         {UnknownBlock, BadTrailer}},
        {"0x99 before a second frame",
         Screen().Image(2, 2, Pixels2x2).Raw({0x99}).Image(2, 2, Pixels2x2).Trailer().out,
         1,
         {UnknownBlock, BadTrailer}},
        {"comment before the trailer", Screen().Image(2, 2, Pixels2x2).Comment("c").Trailer().out,
         2, None},
        {"0x00 between control extension and image",
         Screen().Control().Raw({0}).Image(2, 2, Pixels2x2).Trailer().out,
         2,
         {BadIntroducer}},
        {"label 0xF8", Screen().Raw({0x21, 0xF8, 1, 0, 0}).Image(2, 2, Pixels2x2).Trailer().out, 0,
         None, gifmsg::UnknownExtension},
        {"control block size 255",
         Screen().Control(0, 0, -1, 255).Image(2, 2, Pixels2x2).Trailer().out, 1, None},
        {"cut in the global table", Cut(Screen(), 2), 0, None, gifmsg::PrematureEnd},
        {"cut in a control extension", Cut(Screen().Control(), 3), 0, None, gifmsg::PrematureEnd},
        {"cut in an image descriptor", Screen().Raw({0x2C, 0, 0, 0}).out, 0, None,
         gifmsg::PrematureEnd},
        {"cut in the local table", Screen().Descriptor(0, 0, 2, 2, 0x81).Raw({1, 2, 3, 4}).out, 0,
         None, gifmsg::PrematureEnd},
        {"cut in a comment sub-block", Screen().Raw({0x21, 0xFE, 200, 'a', 'b'}).out, 0, None,
         gifmsg::PrematureEnd},
        // The LZW data ends inside its first sub-block: the frame keeps what decoded.
        {"cut in the LZW data", Cut(Screen().Image(2, 2, Pixels2x2), 2), 1, {gifmsg::PrematureEnd}},
        {"extension introducer at the end", Screen().Raw({0x21}).out, 0, None,
         gifmsg::UnknownExtension},
        {"app extension without block size", Screen().Raw({0x21, 0xFF}).out, 0, None,
         gifmsg::UnknownExtension},
        {"app extension block size 0", Screen().Raw({0x21, 0xFF, 0, 0}).Image(2, 2, Pixels2x2).out,
         0, None, gifmsg::UnsupportedAppBlockSize},
        {"app extension block size 12",
         Screen().Raw({0x21, 0xFF, 12}).Text("ABCDEFGH1234").Raw({0}).Image(2, 2, Pixels2x2).out, 0,
         None, gifmsg::UnsupportedAppBlockSize},
        {"NETSCAPE sub-block of 5",
         Screen().Application("NETSCAPE2.0", {5, 1, 0, 0, 0, 0, 0}).Image(2, 2, Pixels2x2).out, 0,
         None, gifmsg::InvalidData},
        {"NETSCAPE sub-block id 2",
         Screen().Application("NETSCAPE2.0", {3, 2, 0, 0, 0}).Image(2, 2, Pixels2x2).out, 0, None,
         gifmsg::InvalidData},
        {"NETSCAPE cut after the count", Screen().Application("NETSCAPE2.0", {3, 1, 0, 0}).out, 0,
         None, gifmsg::InvalidData},
        {"frame 65535 x 65535", Screen().Descriptor(0, 0, 65535, 65535).Raw({2, 1, 0x44, 0}).out, 0,
         None, gifmsg::FrameTooLarge},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded r = Load(c.file);
        EXPECT_EQ(r.error, c.error);
        // Compares whole lists, so an extra, missing or reordered warning fails as well. This also
        // runs for files that end in an error.
        EXPECT_EQ(r.warnings, c.warnings);
        EXPECT_EQ(r.Frames(), c.frames);
    }
}

TEST(GifReader, FramePixelsAndDescriptor) {
    // Control takes disposal, delay and transparent index; Descriptor takes left, top, width,
    // height and the packed byte, in which 0x40 is the interlace flag.
    const Loaded r = Load(Screen()
                              .Control(2, 25, 3)
                              .Descriptor(1, 0, 2, 2, 0x40)
                              .Raw(LzwEncode(Pixels2x2, 2))
                              .Trailer()
                              .out);
    ASSERT_EQ(r.Frames(), 1);
    const GifFrame& f = r.Frame(0);
    EXPECT_EQ(f.FrameLeft(), 1);
    EXPECT_EQ(f.FrameTop(), 0);
    // The first interlace pass takes every eighth row from 0, the next two begin at rows 4 and 2,
    // and the last takes every second row from 1. With two rows only the first and last passes
    // find any, so the data needs no reordering.
    EXPECT_TRUE(f.IsInterlaced());
    ASSERT_EQ(f.PixelDataSize, 4u);
    // Interlaced with 2 rows: the rows come in the order 0, 1.
    EXPECT_EQ(Bytes(f.PixelData.get(), f.PixelData.get() + 4), Pixels2x2);
    ASSERT_NE(f.ControlExtension, nullptr);
    EXPECT_EQ(f.ControlExtension->DisposalMethod(), 2);
    EXPECT_EQ(f.ControlExtension->DelayHundredths(), 25);
    EXPECT_EQ(f.ControlExtension->TransparentIndex(), 3);
    EXPECT_TRUE(f.HasTransparency);
}

TEST(GifReader, ZeroWidthFrameTakesTheScreenSize) {
    // The width of 0 makes the screen size replace both sides, including the height of 5. The
    // encoded data therefore holds 3 * 2 = 6 indices.
    const Loaded r = Load(GifBuilder()
                              .Header(3, 2)
                              .Descriptor(0, 0, 0, 5)
                              .Raw(LzwEncode({1, 1, 1, 1, 1, 1}, 2))
                              .Trailer()
                              .out);
    ASSERT_EQ(r.Frames(), 1);
    EXPECT_EQ(r.warnings, std::vector<std::string>{gifmsg::ImageExceedsScreen});
    EXPECT_EQ(r.Frame(0).FrameWidth(), 3);
    EXPECT_EQ(r.Frame(0).FrameHeight(), 2);
    EXPECT_EQ(r.Frame(0).PixelDataSize, 6u);
}

TEST(GifReader, ExtensionsBelongToTheFrameTheyPrecede) {
    // The explicit length of 7 (3 + 1 + 3) keeps the zero byte and "two" in the comment; without
    // it the string would end at "one".
    const Loaded r = Load(Screen()
                              .Comment(std::string("one\0two", 7))
                              .Control(1, 10)
                              .Control(3, 20, 1)
                              .Image(2, 2, Pixels2x2)
                              .Comment("tail")
                              .Trailer()
                              .out);
    ASSERT_EQ(r.Frames(), 2);
    const GifFrame& f = r.Frame(0);
    ASSERT_EQ(f.ExtensionItems.Count(), 3);
    auto* comment = dynamic_cast<GifCommentExtension*>(f.ExtensionItems[0]);
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(comment->CommentLines, std::vector<std::string>{"one"}); // ends at the zero byte
    // The first control extension stays the frame's; the second one's transparency counts.
    EXPECT_EQ(f.ControlExtension, f.ExtensionItems[1]);
    EXPECT_EQ(f.ControlExtension->DelayHundredths(), 10);
    EXPECT_TRUE(f.HasTransparency);
    // The comment before the trailer makes a frame without pixels.
    EXPECT_EQ(r.Frame(1).PixelDataSize, 0u);
    EXPECT_EQ(r.Frame(1).FrameWidth(), 0);
    ASSERT_EQ(r.Frame(1).ExtensionItems.Count(), 1);
}

TEST(GifReader, TransparencyFollowsTheControlExtension) {
    const Loaded r = Load(Screen().Control(0, 0, 2).Image(2, 2, Pixels2x2).out);
    // Removing the control extension from the list must reset both the flag and the pointer.
    // Otherwise ControlExtension would still refer to an item that is no longer in the list.
    GifFrame& f = r.Frame(0);
    EXPECT_TRUE(f.HasTransparency);
    f.ExtensionItems.DeleteAt(0);
    EXPECT_FALSE(f.HasTransparency);
    EXPECT_EQ(f.ControlExtension, nullptr);
}

TEST(GifReader, ApplicationExtensions) {
    // The XMP data is two sub-blocks, of 2 and 1 bytes, closed by a zero. The last extension is
    // written by hand with a block size of 10 instead of 11: the identifier still takes the first
    // eight characters, "ICCRGBG1", and only "01" is left after it.
    const Loaded r = Load(Screen()
                              .Loop(7)
                              .Loop(300, "ANIMEXTS1.0")
                              .Application("XMP DataXMP", {2, 'h', 'i', 1, '!', 0})
                              .Raw({0x21, 0xFF, 10})
                              .Text("ICCRGBG101")
                              .Raw({3, 'a', 'b', 'c', 0})
                              .Image(2, 2, Pixels2x2)
                              .out);
    ASSERT_EQ(r.error, "");
    const GifExtensionList& list = r.Frame(0).ExtensionItems;
    ASSERT_EQ(list.Count(), 4);
    auto* netscape = dynamic_cast<GifNetscapeLoopExtension*>(list[0]);
    auto* animexts = dynamic_cast<GifNetscapeLoopExtension*>(list[1]);
    auto* xmp = dynamic_cast<GifUnknownAppExtension*>(list[2]);
    auto* ten = dynamic_cast<GifUnknownAppExtension*>(list[3]);
    // Both loop identifiers must give the same class, and the other two must fall back to the
    // unknown one. A wrong class makes its cast null, so this stops the test before the pointers
    // are used.
    ASSERT_TRUE(netscape && animexts && xmp && ten);
    EXPECT_EQ(netscape->LoopCount, 7);
    EXPECT_EQ(animexts->LoopCount, 300);
    EXPECT_EQ(animexts->Identifier(), "ANIMEXTS");
    ASSERT_EQ(xmp->RawBlocks.size(), 2u);
    EXPECT_EQ(xmp->RawBlocks[0]->DataBytes, (Bytes{'h', 'i'}));
    EXPECT_EQ(ten->Identifier(), "ICCRGBG1");
    ASSERT_EQ(ten->RawBlocks.size(), 1u);
    EXPECT_EQ(ten->RawBlocks[0]->DataLength, 3);
    // With two loop extensions in the frame, the first one is the image's.
    EXPECT_EQ(r.image->LoopExtension(), netscape);
}

TEST(GifReader, ProgressReports) {
    struct Report {
        const void* sender;
        ProgressStage stage;
        int percent;
        bool redraw;
        std::string msg;
    };
    // Collects the reports of one load and swallows the GifError, since a failing load must report
    // too. The image is gone when this returns, so the two addresses serve only for comparison
    // with the senders.
    auto run = [](const Bytes& file, std::vector<Report>& reports) {
        GifImage image;
        image.OnProgress = [&](const void* s, ProgressStage st, std::uint8_t p, bool redraw,
                               const ProgressRect& rect, const std::string& m) {
            EXPECT_EQ(rect, ProgressRect{});
            reports.push_back({s, st, p, redraw, m});
        };
        try {
            image.LoadFromData(file.data(), file.size());
        } catch (const GifError&) {
        }
        return std::pair<const void*, const void*>(&image, &image.FrameList);
    };
    std::vector<Report> reports;
    const Bytes three =
        Screen().Image(2, 2, Pixels2x2).Image(2, 2, Pixels2x2).Image(2, 2, Pixels2x2).Trailer().out;
    const auto [image, list] = run(three, reports);
    // One report at the start, one for each of the three images, and one at the end. The image
    // sends the first, the frame list those between.
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[0].sender, image);
    EXPECT_EQ(reports[0].stage, ProgressStage::Starting);
    EXPECT_EQ(reports[0].percent, 0);
    EXPECT_FALSE(reports[0].redraw);
    int last = 0;
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(reports[i].sender, list);
        EXPECT_EQ(reports[i].stage, ProgressStage::Running);
        // The percentage must rise strictly with every frame, beginning above 0.
        EXPECT_GT(reports[i].percent, last);
        last = reports[i].percent;
    }
    EXPECT_EQ(reports[4].stage, ProgressStage::Ending);
    EXPECT_EQ(reports[4].percent, 100);
    EXPECT_TRUE(reports[4].redraw);
    for (const Report& r : reports)
        EXPECT_EQ(r.msg, "Loading...");

    reports.clear();
    // A bad signature fails before any frame, yet the start is still matched by an end, which
    // stays at 0 percent instead of jumping to 100.
    run({'G', 'I', 'X', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0}, reports);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].stage, ProgressStage::Ending);
    EXPECT_EQ(reports[1].percent, 0);
}

TEST(GifReader, LoadingAgainReplacesTheImage) {
    Loaded r = Load(Screen().Image(2, 2, Pixels2x2).Image(2, 2, Pixels2x2).out);
    ASSERT_EQ(r.Frames(), 2);
    // A failing load keeps the frames completed before the failure.
    const Bytes bad = Screen().Image(2, 2, Pixels2x2).Raw({0x21, 0xF8}).out;
    EXPECT_THROW(r.image->LoadFromData(bad.data(), bad.size()), GifError);
    // One frame and not three: the two old frames were dropped before the new file was read.
    EXPECT_EQ(r.Frames(), 1);
}

// ---- object model ----

TEST(GifModel, NewImageIsEmpty) {
    GifImage image;
    EXPECT_TRUE(image.GetEmpty());
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image.GetHeight(), 0);
    EXPECT_EQ(image.DrawFlags, 399);
    EXPECT_EQ(image.BackdropColor, 0x1FFFFFFFu);
    // Without a handler a warning does nothing.
    image.HeaderItem.ReportWarning(1, "ignored");
}

TEST(GifModel, ColorTables) {
    GifImage image;
    GifGlobalColorMap& map = image.HeaderItem.GlobalColors;
    // Pairs of requested entries and resulting capacity. Small requests get 16, 33 goes up to 64,
    // and 300 is held to 256.
    const std::pair<int, int> reserve[] = {{2, 16}, {16, 16}, {33, 64}, {64, 64}, {300, 256}};
    for (auto [n, capacity] : reserve) {
        // Starts each request from a cleared table, so that no result depends on the one before.
        map.Clear();
        map.ReserveEntries(n);
        EXPECT_EQ(map.EntryCapacity(), capacity) << "ReserveEntries(" << n << ")";
    }
    // The bits needed for the highest index, count - 1: 3 entries reach index 2 and need 2 bits,
    // 17 reach 16 and need 5. A single entry still takes 1 bit, and an empty table takes 0.
    const std::pair<int, int> bits[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {17, 5}, {256, 8}};
    for (auto [count, want] : bits) {
        map.EntryCount = count;
        EXPECT_EQ(map.IndexBits(), want) << count << " entries";
    }

    // The sort flag of the file stays in the packed byte; the table is not marked.
    Bytes file = GifBuilder().Header(2, 2, 1).Trailer().out;
    // Byte 10 follows the signature (6), width (2) and height (2). The table starts at byte 13,
    // after the packed byte and two more.
    file[10] |= 0x08;
    file[13] = 0x10; // entry 0: red, green, blue
    file[14] = 0x20;
    file[15] = 0x30;
    std::vector<std::string> warnings;
    image.WarningHandler = [&](const void* sender, int, const std::string& m) {
        EXPECT_EQ(sender, &map);
        warnings.push_back(m);
    };
    image.LoadFromData(file.data(), file.size());
    EXPECT_FALSE(map.SortedByUse);
    EXPECT_EQ(map.EntryCount, 2);
    // Red is in the lowest byte: 0x10, 0x20, 0x30 in the file become 0x302010.
    EXPECT_EQ(map.ColorAt(0), 0x302010u);
    // Checked before the bad access, so the warning below can come only from ColorAt.
    EXPECT_TRUE(warnings.empty());
    // The table has two entries, so index 2 is the first one outside. It gives a warning, not an
    // exception.
    map.ColorAt(2);
    EXPECT_EQ(warnings, std::vector<std::string>{gifmsg::InvalidColorIndex});
}

TEST(GifModel, TransparentIndexIsCheckedAgainstTheColours) {
    GifImage image;
    // The third argument of 2 gives a table of four colours, so 0 to 3 are valid transparent
    // indices.
    const Bytes file = GifBuilder().Header(2, 2, 2).Control().Image(2, 2, Pixels2x2).out;
    image.LoadFromData(file.data(), file.size());
    std::vector<std::string> warnings;
    // Set after loading, so only the warnings of the setter calls are collected.
    image.WarningHandler = [&](const void*, int, const std::string& m) { warnings.push_back(m); };
    GifGraphicControlExtension& gce = *image.FrameList[0]->ControlExtension;
    gce.SetTransparentIndex(3);
    EXPECT_EQ(gce.TransparentIndex(), 3);
    // One past the last colour: the index falls back to 0 instead of keeping the earlier 3.
    gce.SetTransparentIndex(4);
    EXPECT_EQ(gce.TransparentIndex(), 0);
    EXPECT_EQ(warnings, std::vector<std::string>{gifmsg::InvalidColorIndex});
}

TEST(GifModel, RegistriesFindTheNewestEntry) {
    GifExtensionRegistry& registry = ExtensionRegistry();
    EXPECT_EQ(registry.FindByLabel(0xFE), &GifCommentExtension::Class);
    EXPECT_EQ(registry.FindByLabel(0xF8), nullptr);
    registry.AddEntry(0xFE, &GifTextExtension::Class);
    EXPECT_EQ(registry.FindByLabel(0xFE), &GifTextExtension::Class);
    // The registry is shared by the whole program. Left in place, the extra entry would make later
    // comments load as text extensions.
    registry.Records.pop_back();

    GifAppIdent ident;
    std::memcpy(ident.data(), "ANIMEXTS1.0", 11);
    EXPECT_EQ(AppExtensionRegistry().FindByIdent(ident), &GifNetscapeLoopExtension::Class);
    // All eleven bytes must match: changing only the last character of the version loses the
    // class.
    ident[10] = '1';
    EXPECT_EQ(AppExtensionRegistry().FindByIdent(ident), nullptr);
}

TEST(GifModel, FindExtensionClassLeavesTheStreamWhereItWas) {
    struct Case {
        Bytes bytes; // starting just after the 0x21
        // Null means that no class was found. An application extension whose block size is 11 but
        // whose identifier is cut short, or whose size is 12, gives the general application class,
        // while a cut one of size 10 gives null.
        const GifExtensionClass* want;
    } cases[] = {
        {{0xF9, 4, 0, 0, 0, 0, 0}, &GifGraphicControlExtension::Class},
        {{0xF8}, nullptr},
        {{}, nullptr},
        {{0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'},
         &GifNetscapeLoopExtension::Class},
        {{0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '1'},
         &GifUnknownAppExtension::Class},
        {{0xFF, 11, 'N', 'E', 'T'}, &GifApplicationExtension::Class},
        {{0xFF, 10, 'N', 'E', 'T'}, nullptr},
        {{0xFF, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, &GifUnknownAppExtension::Class},
        {{0xFF, 12, 1}, &GifApplicationExtension::Class},
        {{0xFF}, nullptr},
    };
    for (const Case& c : cases) {
        // The leading 0x21 makes the lookup start at position 1, so a return to the old position
        // can be told from a rewind to 0.
        Bytes data{0x21};
        data.insert(data.end(), c.bytes.begin(), c.bytes.end());
        GifStream stream(data.data(), data.size());
        stream.Seek(1);
        EXPECT_EQ(GifExtension::FindExtensionClass(stream), c.want) << "case " << (&c - cases);
        EXPECT_EQ(stream.Position(), 1u);
    }
}

TEST(GifModel, SizeChangesMustHoldTheFrames) {
    Loaded r =
        Load(GifBuilder().Header(4, 4).Descriptor(1, 1, 2, 2).Raw(LzwEncode(Pixels2x2, 2)).out);
    ASSERT_EQ(r.error, "");
    // The frame starts at 1 and is 2 wide and high, so it reaches to 3. A side of 2 would cut it
    // off, and 3 is the smallest that is accepted.
    EXPECT_THROW(r.image->SetWidth(2), GifError);
    EXPECT_THROW(r.image->SetHeight(2), GifError);
    r.image->SetWidth(3);
    r.image->SetHeight(3);
    EXPECT_EQ(r.image->GetWidth(), 3);
    EXPECT_EQ(r.image->GetHeight(), 3);
}

TEST(GifModel, AllFramesTogetherStayWithinTheImageLimit) {
    GifImage image;
    // Each frame has 4 bytes of pixels, well within the limit alone. The running total goes 4, 8,
    // 12, so the third frame is the one that fails, and the two before it stay in the list.
    image.ImageBytesLimit = 10;
    const Bytes file =
        Screen().Image(2, 2, Pixels2x2).Image(2, 2, Pixels2x2).Image(2, 2, Pixels2x2).out;
    try {
        image.LoadFromData(file.data(), file.size());
        FAIL() << "no error";
    } catch (const GifError& e) {
        EXPECT_STREQ(e.what(), gifmsg::ImageTooLarge);
    }
    EXPECT_EQ(image.FrameList.Count(), 2);
}

} // namespace
