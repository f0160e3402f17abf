#pragma once
// The GIF module's reading core: the object model of a GIF file (image, header, frames,
// extensions, colour tables), the two class registries, the stream reader and the LZW decoder.
// It needs neither Qt Gui nor widgets, so fuzzers, benchmarks and the decode tool link it alone.
// Drawing (frame bitmaps, palettes, masks, the painter) is a layer on top: it derives its
// graphic from GifImage and keeps its caches in the GifDisplayData slots left here.

#include "core/errors.h"
#include "core/progress.h"
#include "gif/gif_stream.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orbelin {

class GifImage;
class GifFrame;
class GifHeader;
class GifExtension;

// Every error the module raises, with its fixed text and what it means to the viewer.
class GifError : public PictureError {
public:
    using PictureError::PictureError;
};

[[noreturn]] void RaiseGIFError(const std::string& message,
                                PictureError::Kind kind = PictureError::Kind::Damaged);

// Fixed texts of the reader.
namespace gifmsg {
inline constexpr const char* InvalidSignature = "Invalid GIF signature";
inline constexpr const char* PrematureEnd = "Premature end of data";
inline constexpr const char* UnknownExtension = "Unknown extension type";
inline constexpr const char* InvalidIntroducer = "Invalid extension introducer";
inline constexpr const char* ExtensionMismatch =
    "Internal error: Extension Instance does not match Extension Label";
inline constexpr const char* UnsupportedAppBlockSize =
    "Unsupported Application Extension block size";
inline constexpr const char* InvalidData = "Invalid GIF data";
inline constexpr const char* UnknownBlock = "Unknown GIF block type";
inline constexpr const char* ImageExceedsScreen = "Image exceeds Logical Screen size";
inline constexpr const char* InvalidTrailer = "Invalid Image trailer";
inline constexpr const char* BitBufferUnderrun = "Decoder bit buffer under-run";
inline constexpr const char* CircularEntry = "Circular decoder table entry";
inline constexpr const char* InvalidColorIndex = "Invalid color index";
inline constexpr const char* NoColorTable = "No global or local color table defined";
inline constexpr const char* WidthTooSmall = "Image width too small for contained frames";
inline constexpr const char* HeightTooSmall = "Image height too small for contained frames";
inline constexpr const char* Loading = "Loading...";
inline constexpr const char* Rendering = "Rendering...";
inline constexpr const char* FormatName = "GIF Image";
// Our own texts, for limits and corrupt decoder tables.
inline constexpr const char* TableIndexOutOfRange = "Decoder table index out of range";
inline constexpr const char* StackOverflow = "Decoder output stack overflow";
inline constexpr const char* FrameTooLarge = "Image frame exceeds the size limit";
inline constexpr const char* ImageTooLarge = "Image data exceed the memory limit";
inline constexpr const char* OutOfMemory = "Out of memory for GIF image data";
inline constexpr const char* AppExtensionNoReader = "Unsupported Application Extension block size";
} // namespace gifmsg

// A frame may hold at most this many pixels (16384 x 16384); larger ones fail before
// anything is allocated.
inline constexpr std::uint64_t MaxFramePixels = std::uint64_t(16384) * 16384;
// All frames of one image together may hold at most this many pixel bytes.
inline constexpr std::uint64_t MaxImagePixelBytes = std::uint64_t(1) << 30;

using GifWarningEvent =
    std::function<void(const void* Sender, int Severity, const std::string& Message)>;

// Unit helpers.
void ReadExact(GifStream& Stream, void* Buffer, std::size_t N);
std::uint8_t ReadOneByte(GifStream& Stream);
void ReadSubBlockStrings(GifStream& Stream, std::vector<std::string>& Strings);

// Caches the drawing layer attaches to an image or a frame; the core only owns and frees them.
class GifDisplayData {
public:
    virtual ~GifDisplayData() = default;
};

// ---------------------------------------------------------------------------------------------

class GifItem {
public:
    explicit GifItem(GifImage* AOwnerImage) : OwnerImage(AOwnerImage) {}
    GifItem(const GifItem&) = delete;
    GifItem& operator=(const GifItem&) = delete;
    virtual ~GifItem() = default;

    virtual void ReportWarning(int Severity, const std::string& Message) const;
    virtual void LoadFromStream(GifStream& Stream) = 0;

    GifImage* OwnerImage;
};

// Base of the item lists; owns its items.
template <class Item> class GifList {
public:
    explicit GifList(GifImage* AOwnerImage) : OwnerImage(AOwnerImage) {}
    GifList(const GifList&) = delete;
    GifList& operator=(const GifList&) = delete;
    virtual ~GifList() = default;

    virtual void ReportWarning(int Severity, const std::string& Message) const;

    int Count() const { return static_cast<int>(ItemList.size()); }
    Item* ItemAt(int Index) const { return ItemList.at(static_cast<std::size_t>(Index)).get(); }
    Item* operator[](int Index) const { return ItemAt(Index); }
    void Add(std::unique_ptr<Item> AItem) { ItemList.push_back(std::move(AItem)); }
    void DeleteAt(int Index) {
        auto it = ItemList.begin() + Index;
        it->reset(); // the item goes first, as its destructor may look at the list
        ItemList.erase(it);
    }
    // Frees the items first to last, as repeated DeleteAt(0) would, without shifting the rest.
    void Clear() {
        for (auto& item : ItemList)
            item.reset();
        ItemList.clear();
    }
    Item* FirstItem() const { return ItemList.empty() ? nullptr : ItemList.front().get(); }

    std::vector<std::unique_ptr<Item>> ItemList;
    GifImage* OwnerImage;
};

// ---------------------------------------------------------------------------------------------

struct GifColor {
    std::uint8_t Red, Green, Blue;
};

class GifColorMap {
public:
    GifColorMap() = default;
    GifColorMap(const GifColorMap&) = delete;
    GifColorMap& operator=(const GifColorMap&) = delete;
    virtual ~GifColorMap() = default;

    virtual void ReportWarning(int Severity, const std::string& Message) const = 0;
    virtual void SortByUsage() {} // writing side
    virtual void ColorsChanged() = 0;

    void Clear();
    void ReserveEntries(int N);
    void LoadFromStream(GifStream& Stream, int N);
    int IndexBits() const;
    // Red in the lowest byte, then green, then blue; black after reporting a bad index.
    std::uint32_t ColorAt(int Index) const;

    int EntryCapacity() const { return static_cast<int>(ColorEntries.size()); }

    std::vector<GifColor> ColorEntries; // EntryCapacity() triples; 0..EntryCount-1 valid
    std::int32_t EntryCount = 0;
    bool SortedByUse = false;
};

class GifGlobalColorMap final : public GifColorMap {
public:
    explicit GifGlobalColorMap(GifHeader* AOwnerHeader) : OwnerHeader(AOwnerHeader) {}
    void ReportWarning(int Severity, const std::string& Message) const override;
    void ColorsChanged() override;
    GifHeader* OwnerHeader;
};

class GifLocalColorMap final : public GifColorMap {
public:
    explicit GifLocalColorMap(GifFrame* AOwnerFrame) : OwnerFrame(AOwnerFrame) {}
    void ReportWarning(int Severity, const std::string& Message) const override;
    void ColorsChanged() override;
    GifFrame* OwnerFrame;
};

// ---------------------------------------------------------------------------------------------

class GifHeader final : public GifItem {
public:
    explicit GifHeader(GifImage* AOwnerImage);

    void LoadFromStream(GifStream& Stream) override;
    void AssignTo(GifHeader& Dest) const;

    int Width() const { return ScreenDescriptor[0] | (ScreenDescriptor[1] << 8); }
    int Height() const { return ScreenDescriptor[2] | (ScreenDescriptor[3] << 8); }
    void SetWidth(int W);
    void SetHeight(int H);
    std::uint8_t PackedFields() const { return ScreenDescriptor[4]; }
    std::uint8_t BackgroundColorIndex() const { return ScreenDescriptor[5]; }
    std::uint8_t AspectRatio() const { return ScreenDescriptor[6]; }

    std::array<std::uint8_t, 7> ScreenDescriptor{};
    GifGlobalColorMap GlobalColors;
};

class GifTrailer final : public GifItem {
public:
    using GifItem::GifItem;
    void LoadFromStream(GifStream& Stream) override;
};

// ---------------------------------------------------------------------------------------------
// Extensions. A class reference is a pointer to its GifExtensionClass record, which holds what
// the registries and the reader need without an instance: the label, a factory and the
// class-level ResolveSubclass.

struct GifExtensionClass {
    const char* Name;
    std::uint8_t Label;
    std::unique_ptr<GifExtension> (*Create)(GifFrame& Frame);
    const GifExtensionClass* (*ResolveSubclass)(GifStream& Stream);
};

class GifExtension : public GifItem {
public:
    explicit GifExtension(GifFrame& AOwnerFrame);

    virtual const GifExtensionClass& ClassType() const = 0;
    std::uint8_t ExtensionLabel() const { return ClassType().Label; }
    void LoadFromStream(GifStream& Stream) override;

    // Peeks at the label that comes next and resolves its class; the stream is left unmoved.
    static const GifExtensionClass* FindExtensionClass(GifStream& Stream);

    GifFrame* OwnerFrame;

protected:
    // Reads the introducer and the label and checks them against the class.
    void LoadIntroducer(GifStream& Stream);
};

class GifGraphicControlExtension final : public GifExtension {
public:
    static const GifExtensionClass Class;
    explicit GifGraphicControlExtension(GifFrame& AOwnerFrame);
    ~GifGraphicControlExtension() override;
    const GifExtensionClass& ClassType() const override { return Class; }
    void LoadFromStream(GifStream& Stream) override;

    int DisposalMethod() const { return (ControlBlock[1] >> 2) & 7; }
    bool UserInput() const { return (ControlBlock[1] & 2) != 0; }
    bool HasTransparentColor() const { return (ControlBlock[1] & 1) != 0; }
    std::uint8_t TransparentIndex() const { return ControlBlock[4]; }
    void SetTransparentIndex(int Index);
    int DelayHundredths() const { return ControlBlock[2] | (ControlBlock[3] << 8); }

    std::array<std::uint8_t, 6> ControlBlock{4, 0, 0, 0, 0, 0};
};

class GifTextExtension final : public GifExtension {
public:
    static const GifExtensionClass Class;
    using GifExtension::GifExtension;
    const GifExtensionClass& ClassType() const override { return Class; }
    void LoadFromStream(GifStream& Stream) override;

    std::vector<std::string> TextLines;
    std::array<std::uint8_t, 13> TextBlock{12};
};

class GifCommentExtension final : public GifExtension {
public:
    static const GifExtensionClass Class;
    using GifExtension::GifExtension;
    const GifExtensionClass& ClassType() const override { return Class; }
    void LoadFromStream(GifStream& Stream) override;

    std::vector<std::string> CommentLines;
};

using GifAppIdent = std::array<std::uint8_t, 11>;

class GifApplicationExtension : public GifExtension {
public:
    static const GifExtensionClass Class;
    using GifExtension::GifExtension;
    const GifExtensionClass& ClassType() const override { return Class; }
    void LoadFromStream(GifStream& Stream) override;
    static const GifExtensionClass* ResolveSubclass(GifStream& Stream);

    // This class itself has no data reader or writer; a file that needs one fails.
    virtual void ReadDataBlocks(GifStream& Stream);

    std::string Identifier() const; // the 8 identifier bytes
    GifAppIdent AppIdent{};
};

struct GifBlock {
    explicit GifBlock(std::uint8_t Length) : DataLength(Length), DataBytes(Length) {}
    std::uint8_t DataLength;
    std::vector<std::uint8_t> DataBytes;
};

class GifUnknownAppExtension final : public GifApplicationExtension {
public:
    static const GifExtensionClass Class;
    using GifApplicationExtension::GifApplicationExtension;
    const GifExtensionClass& ClassType() const override { return Class; }
    void ReadDataBlocks(GifStream& Stream) override;

    std::vector<std::unique_ptr<GifBlock>> RawBlocks;
};

class GifNetscapeLoopExtension final : public GifApplicationExtension {
public:
    static const GifExtensionClass Class;
    explicit GifNetscapeLoopExtension(GifFrame& AOwnerFrame);
    const GifExtensionClass& ClassType() const override { return Class; }
    void ReadDataBlocks(GifStream& Stream) override;

    std::uint16_t LoopCount = 0;
};

// ---------------------------------------------------------------------------------------------
// Registries: newest entry first on look-up.

class GifExtensionRegistry {
public:
    void AddEntry(std::uint8_t Label, const GifExtensionClass* Class) {
        Records.push_back({Class, Label});
    }
    const GifExtensionClass* FindByLabel(std::uint8_t Label) const;
    struct Record {
        const GifExtensionClass* Class;
        std::uint8_t Label;
    };
    std::vector<Record> Records;
};

class GifAppExtensionRegistry {
public:
    void AddEntry(const GifAppIdent& Ident, const GifExtensionClass* Class) {
        Records.push_back({Class, Ident});
    }
    void AddEntry(const char* Ident11, const GifExtensionClass* Class);
    const GifExtensionClass* FindByIdent(const GifAppIdent& Ident) const;
    struct Record {
        const GifExtensionClass* Class;
        GifAppIdent Ident;
    };
    std::vector<Record> Records;
};

GifExtensionRegistry& ExtensionRegistry();
GifAppExtensionRegistry& AppExtensionRegistry();

// ---------------------------------------------------------------------------------------------

class GifExtensionList final : public GifList<GifExtension> {
public:
    using GifList::GifList;
    void LoadFromStream(GifStream& Stream, GifFrame& Parent);
};

// Asks for the 2 MiB-aligned middle of a large malloc'd block to be backed by huge pages, so
// that its first touch costs one fault per 2 MiB rather than one per 4 KiB: filling a large
// frame's fresh pages otherwise costs more than decoding it, on a virtual machine above all.
// Pages nothing touches stay unallocated as before; a no-op where the system has no such pages.
void AdviseHugePages(void* Block, std::size_t Size);

// Frees pixel blocks with free(): they come from calloc so that large frames start as
// untouched zero pages.
struct FreeDeleter {
    void operator()(std::uint8_t* p) const { std::free(p); }
};
using PixelBlock = std::unique_ptr<std::uint8_t[], FreeDeleter>;

class GifFrame final : public GifItem {
public:
    explicit GifFrame(GifImage* AOwnerImage);
    ~GifFrame() override;

    void LoadFromStream(GifStream& Stream) override;
    void LoadFromFile(const std::string& FileName);

    int FrameLeft() const { return Field16(1); }
    int FrameTop() const { return Field16(3); }
    int FrameWidth() const { return Field16(5); }
    int FrameHeight() const { return Field16(7); }
    void SetFrameLeft(int V) { SetField16(1, V); }
    void SetFrameTop(int V) { SetField16(3, V); }
    void SetFrameWidth(int V) { SetField16(5, V); }
    void SetFrameHeight(int V) { SetField16(7, V); }
    bool IsInterlaced() const { return (ImageDescriptor[9] & 0x40) != 0; }
    bool Empty() const { return PixelDataSize == 0; }

    GifColorMap& EffectiveColors();
    // Frees the old pixels and allocates FrameWidth x FrameHeight zeroed bytes (none for 0).
    void AllocatePixels();
    void Clear();
    // The LZW image data at the stream's position into PixelData.
    void DecodePixels(GifStream& Stream);

    // The drawing layer's frame bitmap, mask and palette live here.
    std::unique_ptr<GifDisplayData> DisplayData;
    bool MaskOutdated = true;

    PixelBlock PixelData;
    std::uint32_t PixelDataSize = 0;
    GifLocalColorMap LocalColors;
    std::array<std::uint8_t, 10> ImageDescriptor{0x2C};
    GifExtensionList ExtensionItems;
    bool HasTransparency = false;
    GifGraphicControlExtension* ControlExtension = nullptr;

private:
    int Field16(int at) const { return ImageDescriptor[at] | (ImageDescriptor[at + 1] << 8); }
    void SetField16(int at, int v) {
        ImageDescriptor[at] = static_cast<std::uint8_t>(v);
        ImageDescriptor[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }
};

class GifFrameList final : public GifList<GifFrame> {
public:
    using GifList::GifList;
    void LoadFromStream(GifStream& Stream, GifImage& Parent);
};

// ---------------------------------------------------------------------------------------------

class GifImage {
public:
    GifImage();
    GifImage(const GifImage&) = delete;
    GifImage& operator=(const GifImage&) = delete;
    virtual ~GifImage();

    bool GetEmpty() const { return FrameList.Count() == 0; }
    int GetWidth() const { return HeaderItem.Width(); }
    int GetHeight() const { return HeaderItem.Height(); }
    bool Equals(const GifImage* Other) const { return Other == this; }
    void SetWidth(int W);
    void SetHeight(int H);

    // The whole load with progress reports; raises GifError on bad data.
    void LoadFromStream(GifStream& Stream);
    void LoadFromData(const std::uint8_t* Data, std::size_t Size);
    void LoadFromFile(const std::string& FileName);
    virtual void Clear();

    virtual void DispatchWarning(const void* Sender, int Severity, const std::string& Message);
    // The drawing layer overrides these to reach its graphic base.
    virtual void Progress(const void* Sender, ProgressStage Stage, std::uint8_t PercentDone,
                          bool RedrawNow, const ProgressRect& R, const std::string& Msg);
    virtual void Changed() {}
    // Forgets the whole image's palette; the drawing layer keeps the handle itself.
    virtual void PaletteChanged() {}

    // The loop count of the first looping extension, if any.
    const GifNetscapeLoopExtension* LoopExtension() const;
    // The ICC profile of the first ICCRGBG1012 application extension (its sub-blocks joined);
    // empty when there is none.
    std::string IccProfile() const;
    // Pixel bytes held by all frames; guards the memory limit.
    std::uint64_t PixelBytes() const;

    bool DrawingNow = false;
    bool PaletteBusy = false;
    GifFrameList FrameList;
    GifHeader HeaderItem;
    std::uint16_t DrawFlags = 399;
    GifWarningEvent WarningHandler;
    ProgressHandler OnProgress;
    std::uint32_t BackdropColor = 0x1FFFFFFF;
    // Size limits of this image's frames; a fuzzer may lower them to stay fast.
    std::uint64_t FramePixelLimit = MaxFramePixels;
    std::uint64_t ImageBytesLimit = MaxImagePixelBytes;
    // Composed bitmap, palette, painters and paint callbacks of the drawing layer.
    std::unique_ptr<GifDisplayData> DisplayData;
};

} // namespace orbelin

namespace orbelin {

template <class Item>
void GifList<Item>::ReportWarning(int Severity, const std::string& Message) const {
    if (OwnerImage) OwnerImage->DispatchWarning(this, Severity, Message);
}

} // namespace orbelin
