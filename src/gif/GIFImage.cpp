// The GIF object model: items, lists, colour tables, registries and the image.
#include "gif/GIFImage.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace orbelin {

void RaiseGIFError(const std::string& message) { throw GIFException(message); }

// ---- items ----

void TGIFItem::ReportWarning(int Severity, const std::string& Message) const {
    // An item without an image drops its warnings silently.
    if (OwnerImage) OwnerImage->DispatchWarning(this, Severity, Message);
}

// The writing side is not part of the viewer; its slots refuse.
void TGIFHeader::SaveToStream(std::vector<std::uint8_t>&) const { RaiseGIFError(gifmsg::NotSupported); }
void TGIFTrailer::SaveToStream(std::vector<std::uint8_t>&) const { RaiseGIFError(gifmsg::NotSupported); }
void TGIFExtension::SaveToStream(std::vector<std::uint8_t>&) const { RaiseGIFError(gifmsg::NotSupported); }
void TGIFGraphicControlExtension::SaveToStream(std::vector<std::uint8_t>&) const { RaiseGIFError(gifmsg::NotSupported); }
void TGIFTextExtension::SaveToStream(std::vector<std::uint8_t>&) const { RaiseGIFError(gifmsg::NotSupported); }
void TGIFCommentExtension::SaveToStream(std::vector<std::uint8_t>&) const { RaiseGIFError(gifmsg::NotSupported); }
void TGIFApplicationExtension::SaveToStream(std::vector<std::uint8_t>&) const { RaiseGIFError(gifmsg::NotSupported); }
void TGIFApplicationExtension::WriteDataBlocks(std::vector<std::uint8_t>&) const { RaiseGIFError(gifmsg::NotSupported); }
void TGIFUnknownAppExtension::WriteDataBlocks(std::vector<std::uint8_t>&) const { RaiseGIFError(gifmsg::NotSupported); }
void TGIFAppExtNSLoop::WriteDataBlocks(std::vector<std::uint8_t>&) const { RaiseGIFError(gifmsg::NotSupported); }
void TGIFSubImage::SaveToStream(std::vector<std::uint8_t>&) const { RaiseGIFError(gifmsg::NotSupported); }

// ---- colour tables ----

void TGIFColorMap::Clear() {
    ColorEntries.clear();
    ColorEntries.shrink_to_fit();
    EntryCount = 0;
    SortedByUse = false;
}

void TGIFColorMap::ReserveEntries(int N) {
    // The table grows in steps: 5 colours get 16 entries, 17 get 32, 100 get 128. It stops at 256
    // even for a larger N, so callers must limit N themselves, as LoadFromStream does.
    if (N < EntryCapacity()) return;
    int capacity = N <= 16 ? 16 : (N + 31) / 32 * 32;
    capacity = std::min(capacity, 256);
    ColorEntries.resize(static_cast<std::size_t>(capacity));
}

void TGIFColorMap::LoadFromStream(TGIFStream& Stream, int N) {
    Clear();
    N = std::clamp(N, 0, 256);
    ReserveEntries(N);
    // Reads straight into the entries, which relies on TGIFColor being three bytes without
    // padding. EntryCount is set afterwards, so if the read throws, the table still counts as
    // empty.
    ReadExact(Stream, ColorEntries.data(), static_cast<std::size_t>(3 * N));
    EntryCount = N;
}

int TGIFColorMap::IndexBits() const {
    // The smallest b for which 2^b covers the entries: 1 or 2 colours give 1, 5 give 3, 256 give
    // 8. An empty table gives 0, which callers must tell from a real width.
    if (EntryCount == 0) return 0;
    for (int b = 1; b <= 8; ++b)
        if ((1 << b) >= EntryCount) return b;
    return 8;
}

std::uint32_t TGIFColorMap::ColorAt(int Index) const {
    // A bad index yields black and a warning instead of an exception, so damaged pixel data does
    // not stop the caller.
    if (Index < 0 || Index >= EntryCount) {
        ReportWarning(1, gifmsg::InvalidColorIndex);
        return 0;
    }
    const TGIFColor& c = ColorEntries[static_cast<std::size_t>(Index)];
    // Red goes in the lowest byte: red 0x12, green 0x34, blue 0x56 make 0x563412.
    return std::uint32_t(c.Red) | (std::uint32_t(c.Green) << 8) | (std::uint32_t(c.Blue) << 16);
}

void TGIFGlobalColorMap::ReportWarning(int Severity, const std::string& Message) const {
    // A colour table reaches the image through its header and names itself, not the header, as the
    // sender.
    if (OwnerHeader->OwnerImage) OwnerHeader->OwnerImage->DispatchWarning(this, Severity, Message);
}
void TGIFGlobalColorMap::ColorsChanged() {
    if (OwnerHeader->OwnerImage) OwnerHeader->OwnerImage->PaletteChanged();
}
void TGIFLocalColorMap::ReportWarning(int Severity, const std::string& Message) const {
    if (OwnerFrame->OwnerImage) OwnerFrame->OwnerImage->DispatchWarning(this, Severity, Message);
}
void TGIFLocalColorMap::ColorsChanged() {
    // The frame's palette belongs to the drawing layer's frame cache.
    OwnerFrame->DisplayData.reset();
}

// ---- header ----

TGIFHeader::TGIFHeader(TGIFImage* AOwnerImage) : TGIFItem(AOwnerImage), GlobalColors(this) {}

int TGIFHeader::NeededVersion() const {
    // A sort flag or an aspect ratio in the header has a meaning only from version 89a on.
    return GlobalColors.SortedByUse || AspectRatio() != 0 ? gv89a : gv87a;
}

void TGIFHeader::AssignTo(TGIFHeader& Dest) const {
    // The table is copied field by field so that Dest's table keeps pointing to its own header.
    Dest.GlobalColors.Clear();
    Dest.GlobalColors.ColorEntries = GlobalColors.ColorEntries;
    Dest.GlobalColors.EntryCount = GlobalColors.EntryCount;
    Dest.GlobalColors.SortedByUse = GlobalColors.SortedByUse;
    Dest.ScreenDescriptor = ScreenDescriptor;
}

void TGIFHeader::SetWidth(int W) {
    // Stored low byte first: 300 is 0x012C and becomes 2C 01. Only the low 16 bits are kept, so
    // 65536 would be stored as 0.
    ScreenDescriptor[0] = static_cast<std::uint8_t>(W);
    ScreenDescriptor[1] = static_cast<std::uint8_t>(W >> 8);
}
void TGIFHeader::SetHeight(int H) {
    ScreenDescriptor[2] = static_cast<std::uint8_t>(H);
    ScreenDescriptor[3] = static_cast<std::uint8_t>(H >> 8);
}

// ---- extensions ----

TGIFExtension::TGIFExtension(TGIFSubImage& AOwnerFrame)
    : TGIFItem(AOwnerFrame.OwnerImage), OwnerFrame(&AOwnerFrame) {}

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage& AOwnerFrame)
    : TGIFExtension(AOwnerFrame) {
    // The first control extension made for a frame becomes its active one; later ones leave the
    // pointer alone.
    if (OwnerFrame->ControlExtension == nullptr) OwnerFrame->ControlExtension = this;
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
    if (HasTransparentColor()) OwnerFrame->HasTransparency = false;
    // Keeps the frame from holding a pointer to a destroyed extension. The frame must therefore
    // outlive its extensions.
    if (OwnerFrame->ControlExtension == this) OwnerFrame->ControlExtension = nullptr;
}

void TGIFGraphicControlExtension::SetTransparentIndex(int Index) {
    // The index is checked against the table in force at the time of the call. With 16 colours, 20
    // is replaced by 0 with a warning; with no colours in either table there is nothing to check
    // against and the index is kept.
    const TGIFColorMap& colors = OwnerFrame->EffectiveColors();
    if (colors.EntryCount > 0 && Index >= colors.EntryCount) {
        ReportWarning(1, gifmsg::InvalidColorIndex);
        Index = 0;
    }
    ControlBlock[4] = static_cast<std::uint8_t>(Index);
}

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage& AOwnerFrame) : TGIFApplicationExtension(AOwnerFrame) {
    // Eleven bytes without a terminating null: eight of application identifier and three of
    // authentication code.
    std::memcpy(AppIdent.data(), "NETSCAPE2.0", 11);
}

std::string TGIFApplicationExtension::Identifier() const {
    // The identifier has a fixed length and no terminator, so the length is given explicitly.
    return std::string(reinterpret_cast<const char*>(AppIdent.data()), 8);
}

namespace {
// Gives the constructors one common function signature, so that a class record can create its
// extension through a plain pointer.
template <class T>
std::unique_ptr<TGIFExtension> Make(TGIFSubImage& frame) {
    return std::make_unique<T>(frame);
}
} // namespace

const TGIFExtensionClass TGIFGraphicControlExtension::Class{
    "TGIFGraphicControlExtension", 0xF9, &Make<TGIFGraphicControlExtension>, nullptr};
const TGIFExtensionClass TGIFTextExtension::Class{"TGIFTextExtension", 0x01,
                                                  &Make<TGIFTextExtension>, nullptr};
const TGIFExtensionClass TGIFCommentExtension::Class{"TGIFCommentExtension", 0xFE,
                                                     &Make<TGIFCommentExtension>, nullptr};
// Label 0xFF is shared by all application extensions, so the label alone cannot choose the final
// class. This record therefore carries a resolver where the others have null.
const TGIFExtensionClass TGIFApplicationExtension::Class{
    "TGIFApplicationExtension", 0xFF, &Make<TGIFApplicationExtension>,
    &TGIFApplicationExtension::ResolveSubclass};
const TGIFExtensionClass TGIFUnknownAppExtension::Class{"TGIFUnknownAppExtension", 0xFF,
                                                        &Make<TGIFUnknownAppExtension>, nullptr};
const TGIFExtensionClass TGIFAppExtNSLoop::Class{"TGIFAppExtNSLoop", 0xFF,
                                                 &Make<TGIFAppExtNSLoop>, nullptr};

// ---- registries ----

const TGIFExtensionClass* TExtensionList::FindByLabel(std::uint8_t Label) const {
    // Searched from the back, so among entries with the same label the one added to the end last
    // wins. An unknown label gives null.
    for (auto it = Records.rbegin(); it != Records.rend(); ++it)
        if (it->Label == Label) return it->Class;
    return nullptr;
}

void TAppExtensionList::AddEntry(const char* Ident11, const TGIFExtensionClass* Class) {
    TGIFAppIdent ident;
    // Copies exactly ident.size() bytes and looks for no terminator, so Ident11 must be at least
    // that long.
    std::memcpy(ident.data(), Ident11, ident.size());
    AddEntry(ident, Class);
}

const TGIFExtensionClass* TAppExtensionList::FindByIdent(const TGIFAppIdent& Ident) const {
    for (auto it = Records.rbegin(); it != Records.rend(); ++it)
        if (it->Ident == Ident) return it->Class;
    return nullptr;
}

TExtensionList& ExtensionRegistry() {
    // Built on the first call, so it is ready even when another static initialiser asks for it.
    // Callers get the shared list itself: what they add is seen by everyone, and no lock guards
    // such additions.
    static TExtensionList registry = [] {
        TExtensionList r;
        r.AddEntry(0x01, &TGIFTextExtension::Class);
        r.AddEntry(0xF9, &TGIFGraphicControlExtension::Class);
        r.AddEntry(0xFE, &TGIFCommentExtension::Class);
        r.AddEntry(0xFF, &TGIFApplicationExtension::Class);
        return r;
    }();
    return registry;
}

TAppExtensionList& AppExtensionRegistry() {
    static TAppExtensionList registry = [] {
        TAppExtensionList r;
        r.AddEntry("NETSCAPE2.0", &TGIFAppExtNSLoop::Class);
        // Both identifiers lead to the same class, so loops written under either name are found by
        // LoopExtension.
        r.AddEntry("ANIMEXTS1.0", &TGIFAppExtNSLoop::Class);
        return r;
    }();
    return registry;
}

// ---- frames ----

TGIFSubImage::TGIFSubImage(TGIFImage* AOwnerImage)
    : TGIFItem(AOwnerImage), LocalColors(this), ExtensionItems(AOwnerImage) {}

// Runs while the frame's fields still exist, because the extensions' destructors write to them.
TGIFSubImage::~TGIFSubImage() { Clear(); }

int TGIFSubImage::NeededVersion() const {
    if (LocalColors.SortedByUse) return gv89a;
    int version = gv87a;
    // A frame needs the highest version that any of its extensions needs; a sorted local table
    // settles it at once.
    for (const auto& ext : ExtensionItems.ItemList) version = std::max(version, ext->NeededVersion());
    return version;
}

TGIFColorMap& TGIFSubImage::EffectiveColors() {
    // A local table takes precedence over the global one. If both are empty the empty local one is
    // returned, so callers must check EntryCount before they use a colour.
    if (LocalColors.EntryCount > 0) return LocalColors;
    if (OwnerImage && OwnerImage->HeaderItem.GlobalColors.EntryCount > 0)
        return OwnerImage->HeaderItem.GlobalColors;
    return LocalColors;
}

void TGIFSubImage::AllocatePixels() {
    // The old pixels go first and their size drops to 0, so a frame already in the image's list is
    // not counted twice in the PixelBytes sum below.
    PixelData.reset();
    PixelDataSize = 0;
    // Multiplied in 64 bits: 65535 x 65535 is 4294836225, too much for a 32-bit int. A frame
    // without area returns with no buffer and no error.
    const std::uint64_t n = std::uint64_t(FrameWidth()) * std::uint64_t(FrameHeight());
    if (n == 0) return;
    if (n > (OwnerImage ? OwnerImage->FramePixelLimit : MaxFramePixels))
        RaiseGIFError(gifmsg::FrameTooLarge);
    // The first limit holds for one frame, this one for all frames together, so many small frames
    // cannot add up without bound.
    if (OwnerImage && OwnerImage->PixelBytes() + n > OwnerImage->ImageBytesLimit)
        RaiseGIFError(gifmsg::ImageTooLarge);
    // Zeroed memory means that pixels the decoder never reaches read as index 0. As it comes from
    // calloc, PixelData must release it with free.
    auto* p = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(n), 1));
    if (p == nullptr) RaiseGIFError(gifmsg::OutOfMemory);
    PixelData.reset(p);
    PixelDataSize = static_cast<std::uint32_t>(n);
}

void TGIFSubImage::Clear() {
    // Extensions go first: their destructors still change HasTransparency and ControlExtension,
    // which are set to their final values below.
    ExtensionItems.Clear();
    LocalColors.Clear();
    PixelData.reset();
    PixelDataSize = 0;
    SetFrameWidth(0);
    SetFrameHeight(0);
    HasTransparency = false;
    ControlExtension = nullptr;
    ConversionInfo.clear();
    ConversionBits.clear();
    ConversionInfoSize = ConversionBitsSize = 0;
    DisplayData.reset();
    MaskOutdated = true;
}

namespace {
std::vector<std::uint8_t> ReadWholeFile(const std::string& FileName) {
    std::ifstream in(FileName, std::ios::binary);
    if (!in) RaiseGIFError("Cannot open file " + FileName);
    // Stream buffer iterators pass every byte through, where formatted reading would skip white
    // space.
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
}
} // namespace

void TGIFSubImage::LoadFromFile(const std::string& FileName) {
    const std::vector<std::uint8_t> data = ReadWholeFile(FileName);
    TGIFStream stream(data.data(), data.size());
    LoadFromStream(stream);
}

// ---- image ----

TGIFImage::TGIFImage() : FrameList(this), HeaderItem(this) { Clear(); }

// Frames and their extensions point back to the image, so they are removed while all of it still
// exists.
TGIFImage::~TGIFImage() { FrameList.Clear(); }

void TGIFImage::Clear() {
    FrameList.Clear();
    HeaderItem.GlobalColors.Clear();
    HeaderItem.SetWidth(0);
    HeaderItem.SetHeight(0);
    // The packed byte as the tables now say; with no table at all, bits - 1 masks to 7.
    const int bits = HeaderItem.GlobalColors.IndexBits();
    // Bits 4 to 6 hold the colour resolution and bits 0 to 2 the table size, both as bits - 1. The
    // tables were just emptied, so bits is 0 and the byte becomes 0x77; a full table of 256
    // colours would give 0xF7 with its presence flag.
    std::uint8_t packed = static_cast<std::uint8_t>((((bits - 1) & 7) << 4) | ((bits - 1) & 7));
    if (HeaderItem.GlobalColors.EntryCount > 0) packed |= 0x80;
    if (HeaderItem.GlobalColors.SortedByUse) packed |= 0x08;
    HeaderItem.ScreenDescriptor[4] = packed;
    PaletteChanged();
}

void TGIFImage::SetWidth(int W) {
    // All frames are checked before anything changes, so a refused width leaves the image as it
    // was. A frame at 10 that is 90 wide needs at least 100.
    for (const auto& frame : FrameList.ItemList)
        if (frame->FrameLeft() + frame->FrameWidth() > W) RaiseGIFError(gifmsg::WidthTooSmall);
    HeaderItem.SetWidth(W);
    Changed();
}

void TGIFImage::SetHeight(int H) {
    // Same order as in SetWidth: a frame that would stick out at the bottom raises the error
    // before the header is touched.
    for (const auto& frame : FrameList.ItemList)
        if (frame->FrameTop() + frame->FrameHeight() > H) RaiseGIFError(gifmsg::HeightTooSmall);
    HeaderItem.SetHeight(H);
    Changed();
}

void TGIFImage::DispatchWarning(const void* Sender, int Severity, const std::string& Message) {
    // Without a handler the warning is dropped and the work goes on.
    if (WarningHandler) WarningHandler(Sender, Severity, Message);
}

void TGIFImage::Progress(const void* Sender, TProgressStage Stage, std::uint8_t PercentDone,
                         bool RedrawNow, const TRect& R, const std::string& Msg) {
    if (OnProgress) OnProgress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
}

const TGIFAppExtNSLoop* TGIFImage::LoopExtension() const {
    // The first loop extension in frame order wins, whichever frame holds it. The pointer still
    // belongs to that frame and is valid only as long as the extension is; null means the image
    // has none.
    for (const auto& frame : FrameList.ItemList)
        for (const auto& ext : frame->ExtensionItems.ItemList)
            if (auto* loop = dynamic_cast<const TGIFAppExtNSLoop*>(ext.get())) return loop;
    return nullptr;
}

std::uint64_t TGIFImage::PixelBytes() const {
    // Summed afresh on each call, so there is no running total to keep in step when frames are
    // added or cleared. The sum is 64-bit because a single frame's size may already fill 32 bits.
    std::uint64_t total = 0;
    for (const auto& frame : FrameList.ItemList) total += frame->PixelDataSize;
    return total;
}

void TGIFImage::LoadFromData(const std::uint8_t* Data, std::size_t Size) {
    TGIFStream stream(Data, Size);
    LoadFromStream(stream);
}

void TGIFImage::LoadFromFile(const std::string& FileName) {
    const std::vector<std::uint8_t> data = ReadWholeFile(FileName);
    // The buffer lives until the load has returned, as the stream is given only a pointer and a
    // size.
    LoadFromData(data.data(), data.size());
}

} // namespace orbelin
