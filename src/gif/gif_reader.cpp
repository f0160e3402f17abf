// The stream reader: a GIF byte stream into the object model, block by block.
#include "gif/gif_image.h"

#include <algorithm>
#include <new>

namespace orbelin {

namespace {
constexpr std::uint8_t ExtensionIntroducer = 0x21;
constexpr std::uint8_t ImageSeparator = 0x2C;
constexpr std::uint8_t Trailer = 0x3B;
} // namespace

// Raises a Truncated error unless all N bytes arrive, so callers use the buffer without checking a
// count.
void ReadExact(GifStream& Stream, void* Buffer, std::size_t N) {
    if (Stream.Read(Buffer, N) < N)
        RaiseGIFError(gifmsg::PrematureEnd, PictureError::Kind::Truncated);
}

// The end of the data reads as 0 here, the same as a real zero byte; code that must tell them
// apart calls ReadByte itself.
std::uint8_t ReadOneByte(GifStream& Stream) {
    std::uint8_t b = 0;
    Stream.ReadByte(b);
    return b;
}

// Each sub-block is a length byte and that many bytes. A zero length or the end of the data closes
// the list, but a sub-block cut short raises an error.
void ReadSubBlockStrings(GifStream& Stream, std::vector<std::string>& Strings) {
    Strings.clear();
    std::uint8_t length;
    while (Stream.ReadByte(length) && length != 0) {
        // The length is a single byte, so 255 bytes hold the longest sub-block.
        char bytes[255];
        ReadExact(Stream, bytes, length);
        // The text stops at the first zero byte, though the whole sub-block is consumed: the bytes
        // A, B, 0, C give "AB".
        Strings.emplace_back(bytes, std::find(bytes, bytes + length, '\0'));
    }
}

// ---- image ----

void GifImage::LoadFromStream(GifStream& Stream) {
    const ProgressRect none;
    Progress(this, ProgressStage::Starting, 0, false, none, gifmsg::Loading);
    try {
        // Inside the try, so that a failure here is also matched by an Ending report.
        Clear();
        HeaderItem.LoadFromStream(Stream);
        FrameList.LoadFromStream(Stream, *this);
        // The trailer object only checks the last byte and is dropped afterwards.
        GifTrailer trailer(this);
        trailer.LoadFromStream(Stream);
    } catch (const std::bad_alloc&) {
        Progress(this, ProgressStage::Ending, 0, true, none, gifmsg::Loading);
        RaiseGIFError(gifmsg::OutOfMemory);
    } catch (...) {
        Progress(this, ProgressStage::Ending, 0, true, none, gifmsg::Loading);
        throw;
    }
    // Outside the try, so an exception from this report cannot cause a second Ending.
    Progress(this, ProgressStage::Ending, 100, true, none, gifmsg::Loading);
}

void GifHeader::LoadFromStream(GifStream& Stream) {
    std::uint8_t signature[6];
    ReadExact(Stream, signature, sizeof signature);
    // Only the first three bytes are compared, with ASCII letters raised to upper case: "gif89a"
    // passes, and the version is not examined.
    std::string text;
    for (int i = 0; i < 3 && signature[i] != 0; ++i) {
        const char c = static_cast<char>(signature[i]);
        text += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (text != "GIF") RaiseGIFError(gifmsg::InvalidSignature, PictureError::Kind::WrongFormat);
    ReadExact(Stream, ScreenDescriptor.data(), ScreenDescriptor.size());
    // Bit 7 says that a colour table follows, and the low three bits n give its size as 2 << n: 0
    // means 2 colours, 7 means 256.
    if (PackedFields() & 0x80)
        GlobalColors.LoadFromStream(Stream, 2 << (PackedFields() & 7));
    else
        GlobalColors.Clear();
}

void GifFrameList::LoadFromStream(GifStream& Stream, GifImage& Parent) {
    for (;;) {
        std::uint8_t b;
        // Stray zero bytes between blocks are skipped.
        do {
            if (!Stream.ReadByte(b)) return;
        } while (b == 0);
        Stream.StepBack(); // a trailer is left to the trailer check, any other byte to its block
        if (b == Trailer) return;
        // An unknown byte ends the list without failing the load, so the frames read so far stay.
        // The byte is still unread, so the trailer check meets it next and warns as well.
        if (b != ExtensionIntroducer && b != ImageSeparator) {
            ReportWarning(1, gifmsg::UnknownBlock);
            return;
        }
        auto frame = std::make_unique<GifFrame>(&Parent);
        frame->LoadFromStream(Stream);
        const std::size_t size = Stream.Size();
        // An empty stream would divide by zero, hence the test; position 300 of 1200 gives 25.
        const auto percent = static_cast<std::uint8_t>(size ? Stream.Position() * 100 / size : 0);
        Parent.Progress(this, ProgressStage::Running, percent, false, ProgressRect{},
                        gifmsg::Loading);
        // A frame joins the list only once it is read in full; an error before this point destroys
        // it.
        Add(std::move(frame));
    }
}

void GifFrame::LoadFromStream(GifStream& Stream) {
    Clear();
    ExtensionItems.LoadFromStream(Stream, *this);
    std::uint8_t b;
    if (!Stream.ReadByte(b)) return;
    Stream.StepBack();
    // A zero byte gets here when the extension list has warned about it and stepped back; the
    // frame list skips it on its next turn.
    if (b == Trailer || b == 0) return; // a frame with extensions only
    ReadExact(Stream, ImageDescriptor.data(), ImageDescriptor.size());
    // One zero side is enough to replace both with the screen's.
    if (FrameHeight() == 0 || FrameWidth() == 0) {
        const int screenWidth = OwnerImage ? OwnerImage->GetWidth() : 0;
        const int screenHeight = OwnerImage ? OwnerImage->GetHeight() : 0;
        SetFrameHeight(screenHeight);
        SetFrameWidth(screenWidth);
        ReportWarning(1, gifmsg::ImageExceedsScreen);
    }
    // The descriptor was read from its separator byte on, which puts the packed fields at index 9;
    // they are coded as in the header.
    if (ImageDescriptor[9] & 0x80)
        LocalColors.LoadFromStream(Stream, 2 << (ImageDescriptor[9] & 7));
    DecodePixels(Stream);
}

// At the top of each turn b holds the byte just read. Leaving through a StepBack hands that byte
// to the frame, which looks at it again.
void GifExtensionList::LoadFromStream(GifStream& Stream, GifFrame& Parent) {
    std::uint8_t b;
    if (!Stream.ReadByte(b)) return;
    for (;;) {
        if (b == ImageSeparator || b == Trailer) {
            Stream.StepBack();
            return;
        }
        if (b != ExtensionIntroducer) {
            ReportWarning(1, gifmsg::InvalidIntroducer);
            Stream.StepBack();
            return;
        }
        // The lookup starts at the label and puts the position back, so the one StepBack below
        // returns to the introducer, which the extension reads for itself.
        const GifExtensionClass* cls = GifExtension::FindExtensionClass(Stream);
        // Unlike an unknown block, an unknown label fails the whole load.
        if (cls == nullptr) RaiseGIFError(gifmsg::UnknownExtension);
        Stream.StepBack();
        std::unique_ptr<GifExtension> extension = cls->Create(Parent);
        extension->LoadFromStream(Stream);
        Add(std::move(extension));
        if (!Stream.ReadByte(b)) return;
    }
}

// ---- extensions ----

const GifExtensionClass* GifExtension::FindExtensionClass(GifStream& Stream) {
    const std::size_t start = Stream.Position();
    std::uint8_t label;
    const GifExtensionClass* cls = nullptr;
    if (Stream.ReadByte(label)) {
        cls = ExtensionRegistry().FindByLabel(label);
        // Goes from class to more specific class until one has no resolver, names itself, or gives
        // null. Resolvers may move the stream, as the position is restored at the end.
        while (cls != nullptr && cls->ResolveSubclass != nullptr) {
            const GifExtensionClass* next = cls->ResolveSubclass(Stream);
            if (next == cls) break;
            cls = next;
        }
    }
    Stream.Seek(start);
    return cls;
}

// Reads again the two bytes that led to this class and raises an error if either does not fit the
// object.
void GifExtension::LoadIntroducer(GifStream& Stream) {
    std::uint8_t head[2];
    ReadExact(Stream, head, 2);
    if (head[0] != ExtensionIntroducer) RaiseGIFError(gifmsg::InvalidIntroducer);
    if (head[1] != ExtensionLabel()) RaiseGIFError(gifmsg::ExtensionMismatch);
}

void GifExtension::LoadFromStream(GifStream& Stream) {
    LoadIntroducer(Stream);
}

void GifGraphicControlExtension::LoadFromStream(GifStream& Stream) {
    LoadIntroducer(Stream);
    // Block size and terminator are taken as they come: always exactly 6 bytes.
    ReadExact(Stream, ControlBlock.data(), ControlBlock.size());
    // Only ever set here: a later control extension without a transparent colour does not reset
    // it.
    if (HasTransparentColor()) OwnerFrame->HasTransparency = true;
}

void GifTextExtension::LoadFromStream(GifStream& Stream) {
    LoadIntroducer(Stream);
    ReadExact(Stream, TextBlock.data(), TextBlock.size());
    ReadSubBlockStrings(Stream, TextLines);
}

void GifCommentExtension::LoadFromStream(GifStream& Stream) {
    LoadIntroducer(Stream);
    ReadSubBlockStrings(Stream, CommentLines);
}

const GifExtensionClass* GifApplicationExtension::ResolveSubclass(GifStream& Stream) {
    const std::size_t start = Stream.Position();
    std::uint8_t blockSize;
    // Null ends the lookup and makes the extension list raise an error.
    if (!Stream.ReadByte(blockSize)) return nullptr;
    if (blockSize == 10) {
        std::uint8_t skipped[10];
        if (Stream.Read(skipped, 10) < 10) return nullptr;
        return &GifUnknownAppExtension::Class; // the registry is not asked
    }
    GifAppIdent ident;
    // The registry is searched only for a full 11-byte identifier.
    if (blockSize == 11 && Stream.Read(ident.data(), ident.size()) == ident.size()) {
        const GifExtensionClass* found = AppExtensionRegistry().FindByIdent(ident);
        return found ? found : &GifUnknownAppExtension::Class;
    }
    // Other sizes stay with this class, whose loader then rejects them: below 10 at the size
    // check, from 12 up in ReadDataBlocks.
    Stream.Seek(start);
    return &GifApplicationExtension::Class;
}

void GifApplicationExtension::LoadFromStream(GifStream& Stream) {
    LoadIntroducer(Stream);
    std::uint8_t blockSize;
    ReadExact(Stream, &blockSize, 1);
    if (blockSize < 10) RaiseGIFError(gifmsg::UnsupportedAppBlockSize);
    // Zeroed first, so a 10-byte block leaves the last identifier byte 0.
    AppIdent.fill(0);
    const std::size_t identBytes = std::min<std::size_t>(blockSize, AppIdent.size());
    ReadExact(Stream, AppIdent.data(), identBytes);
    Stream.Skip(blockSize - identBytes);
    ReadDataBlocks(Stream);
}

// A block size of 12 or more leaves the data to this class, which cannot read them.
void GifApplicationExtension::ReadDataBlocks(GifStream&) {
    RaiseGIFError(gifmsg::AppExtensionNoReader);
}

// Keeps every sub-block byte for byte, zero bytes included, and accepts a missing terminator.
void GifUnknownAppExtension::ReadDataBlocks(GifStream& Stream) {
    RawBlocks.clear();
    std::uint8_t length;
    while (Stream.ReadByte(length) && length != 0) {
        auto block = std::make_unique<GifBlock>(length);
        ReadExact(Stream, block->DataBytes.data(), length);
        RawBlocks.push_back(std::move(block));
    }
}

// The data must be exactly length 3, the byte 1, a little-endian count and a terminator: 3, 1, 0,
// 1, 0 gives a LoopCount of 256.
void GifNetscapeLoopExtension::ReadDataBlocks(GifStream& Stream) {
    // The end of the data counts as a mismatch.
    auto expect = [&](std::uint8_t wanted) {
        std::uint8_t b;
        if (!Stream.ReadByte(b) || b != wanted) RaiseGIFError(gifmsg::InvalidData);
    };
    expect(3);
    expect(1);
    std::uint8_t count[2];
    ReadExact(Stream, count, 2);
    LoopCount = static_cast<std::uint16_t>(count[0] | (count[1] << 8));
    expect(0);
}

// A wrong byte brings only a warning, and a stream that ends without a trailer passes silently.
void GifTrailer::LoadFromStream(GifStream& Stream) {
    std::uint8_t b;
    if (Stream.ReadByte(b) && b != Trailer) ReportWarning(1, gifmsg::InvalidTrailer);
}

} // namespace orbelin
