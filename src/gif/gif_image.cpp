// The GIF object model: items, lists, colour tables, registries and the image.
#include "gif/gif_image.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace orbelin {

// Builds, clears and queries the in-memory form of a GIF. An image owns a header and a list of
// frames; a frame owns its pixels, its colour table and its extensions, and these point back to
// their owners. Warnings and palette changes travel up those back pointers to the image's virtual
// methods, while hard errors are thrown as GifError. Files are read whole into memory and passed
// on as a stream. Since extensions write to their frame as they are freed, a frame must empty its
// extension list while its other fields are still alive.
void RaiseGIFError(const std::string& message, PictureError::Kind kind) {
    throw GifError(message, kind);
}

// ---- items ----

void GifItem::ReportWarning(int Severity, const std::string& Message) const {
    if (OwnerImage) OwnerImage->DispatchWarning(this, Severity, Message);
}

// ---- colour tables ----

void GifColorMap::Clear() {
    ColorEntries.clear();
    ColorEntries.shrink_to_fit();
    EntryCount = 0;
    SortedByUse = false;
}

// Grows in steps: up to 16 entries give 16, 17 give 32, 33 give 64, and 256 is the ceiling.
// Entries already present are kept and new ones start as zero.
void GifColorMap::ReserveEntries(int N) {
    if (N < EntryCapacity()) return;
    int capacity = N <= 16 ? 16 : (N + 31) / 32 * 32;
    capacity = std::min(capacity, 256);
    ColorEntries.resize(static_cast<std::size_t>(capacity));
}

void GifColorMap::LoadFromStream(GifStream& Stream, int N) {
    Clear();
    N = std::clamp(N, 0, 256);
    ReserveEntries(N);
    ReadExact(Stream, ColorEntries.data(), static_cast<std::size_t>(3 * N));
    // Set after the read, so an exception from it leaves a table that counts as empty although
    // storage is reserved.
    EntryCount = N;
}

// Smallest b from 1 to 8 for which 2^b entries hold the table: 2 colours give 1, 5 give 3, 256
// give 8. An empty table gives 0, which callers must expect before subtracting 1.
int GifColorMap::IndexBits() const {
    if (EntryCount == 0) return 0;
    for (int b = 1; b <= 8; ++b)
        if ((1 << b) >= EntryCount) return b;
    return 8;
}

std::uint32_t GifColorMap::ColorAt(int Index) const {
    if (Index < 0 || Index >= EntryCount) {
        ReportWarning(1, gifmsg::InvalidColorIndex);
        return 0;
    }
    const GifColor& c = ColorEntries[static_cast<std::size_t>(Index)];
    // Red 0x12, green 0x34 and blue 0x56 become 0x563412.
    return std::uint32_t(c.Red) | (std::uint32_t(c.Green) << 8) | (std::uint32_t(c.Blue) << 16);
}

void GifGlobalColorMap::ReportWarning(int Severity, const std::string& Message) const {
    if (OwnerHeader->OwnerImage) OwnerHeader->OwnerImage->DispatchWarning(this, Severity, Message);
}
void GifGlobalColorMap::ColorsChanged() {
    if (OwnerHeader->OwnerImage) OwnerHeader->OwnerImage->PaletteChanged();
}
void GifLocalColorMap::ReportWarning(int Severity, const std::string& Message) const {
    if (OwnerFrame->OwnerImage) OwnerFrame->OwnerImage->DispatchWarning(this, Severity, Message);
}
void GifLocalColorMap::ColorsChanged() {
    // The frame's palette belongs to the drawing layer's frame cache.
    OwnerFrame->DisplayData.reset();
}

// ---- header ----

GifHeader::GifHeader(GifImage* AOwnerImage) : GifItem(AOwnerImage), GlobalColors(this) {}

// Dest must be another header: its table is cleared before the copy, which would empty the source
// too. Dest keeps its own owner pointers, and ColorsChanged is not called.
void GifHeader::AssignTo(GifHeader& Dest) const {
    Dest.GlobalColors.Clear();
    Dest.GlobalColors.ColorEntries = GlobalColors.ColorEntries;
    Dest.GlobalColors.EntryCount = GlobalColors.EntryCount;
    Dest.GlobalColors.SortedByUse = GlobalColors.SortedByUse;
    Dest.ScreenDescriptor = ScreenDescriptor;
}

// Stored low byte first, so 640 (0x0280) becomes 0x80, 0x02. Bits above the sixteenth are dropped.
void GifHeader::SetWidth(int W) {
    ScreenDescriptor[0] = static_cast<std::uint8_t>(W);
    ScreenDescriptor[1] = static_cast<std::uint8_t>(W >> 8);
}
void GifHeader::SetHeight(int H) {
    ScreenDescriptor[2] = static_cast<std::uint8_t>(H);
    ScreenDescriptor[3] = static_cast<std::uint8_t>(H >> 8);
}

// ---- extensions ----

GifExtension::GifExtension(GifFrame& AOwnerFrame)
    : GifItem(AOwnerFrame.OwnerImage), OwnerFrame(&AOwnerFrame) {}

GifGraphicControlExtension::GifGraphicControlExtension(GifFrame& AOwnerFrame)
    : GifExtension(AOwnerFrame) {
    // The first control extension of a frame stays the active one; a later one does not replace
    // it.
    if (OwnerFrame->ControlExtension == nullptr) OwnerFrame->ControlExtension = this;
}

GifGraphicControlExtension::~GifGraphicControlExtension() {
    // Writes to the owning frame, so the frame's fields must still be alive here.
    if (HasTransparentColor()) OwnerFrame->HasTransparency = false;
    if (OwnerFrame->ControlExtension == this) OwnerFrame->ControlExtension = nullptr;
}

void GifGraphicControlExtension::SetTransparentIndex(int Index) {
    const GifColorMap& colors = OwnerFrame->EffectiveColors();
    // With no colour table there is nothing to check against, and the index is taken as given.
    // With 16 colours, 16 or more is reported and becomes 0. The transparency flag in
    // ControlBlock[1] is left as it was.
    if (colors.EntryCount > 0 && Index >= colors.EntryCount) {
        ReportWarning(1, gifmsg::InvalidColorIndex);
        Index = 0;
    }
    ControlBlock[4] = static_cast<std::uint8_t>(Index);
}

GifNetscapeLoopExtension::GifNetscapeLoopExtension(GifFrame& AOwnerFrame)
    : GifApplicationExtension(AOwnerFrame) {
    // Copies the 11 characters without the terminating zero, for which AppIdent has no room.
    std::memcpy(AppIdent.data(), "NETSCAPE2.0", 11);
}

std::string GifApplicationExtension::Identifier() const {
    // The explicit length is needed because the bytes have no terminator; "NETSCAPE2.0" yields
    // "NETSCAPE".
    return std::string(reinterpret_cast<const char*>(AppIdent.data()), 8);
}

namespace {
// Gives each class a plain function whose address fits the Create pointer, as a constructor's
// address cannot be taken.
template <class T> std::unique_ptr<GifExtension> Make(GifFrame& frame) {
    return std::make_unique<T>(frame);
}
} // namespace

const GifExtensionClass GifGraphicControlExtension::Class{
    "GifGraphicControlExtension", 0xF9, &Make<GifGraphicControlExtension>, nullptr};
const GifExtensionClass GifTextExtension::Class{"GifTextExtension", 0x01, &Make<GifTextExtension>,
                                                nullptr};
const GifExtensionClass GifCommentExtension::Class{"GifCommentExtension", 0xFE,
                                                   &Make<GifCommentExtension>, nullptr};
// Three records share label 0xFF, but this one alone is registered under it. Its ResolveSubclass
// hook is there to choose the more specific class.
const GifExtensionClass GifApplicationExtension::Class{"GifApplicationExtension", 0xFF,
                                                       &Make<GifApplicationExtension>,
                                                       &GifApplicationExtension::ResolveSubclass};
const GifExtensionClass GifUnknownAppExtension::Class{"GifUnknownAppExtension", 0xFF,
                                                      &Make<GifUnknownAppExtension>, nullptr};
const GifExtensionClass GifNetscapeLoopExtension::Class{"GifNetscapeLoopExtension", 0xFF,
                                                        &Make<GifNetscapeLoopExtension>, nullptr};

// ---- registries ----

const GifExtensionClass* GifExtensionRegistry::FindByLabel(std::uint8_t Label) const {
    // Searching backwards lets a later registration override an earlier one for the same label.
    for (auto it = Records.rbegin(); it != Records.rend(); ++it)
        if (it->Label == Label) return it->Class;
    return nullptr;
}

// Ident11 must point to at least 11 readable bytes; a terminator is not needed.
void GifAppExtensionRegistry::AddEntry(const char* Ident11, const GifExtensionClass* Class) {
    GifAppIdent ident;
    std::memcpy(ident.data(), Ident11, ident.size());
    AddEntry(ident, Class);
}

const GifExtensionClass* GifAppExtensionRegistry::FindByIdent(const GifAppIdent& Ident) const {
    // All 11 bytes must agree, so a different version suffix is a different identifier.
    for (auto it = Records.rbegin(); it != Records.rend(); ++it)
        if (it->Ident == Ident) return it->Class;
    return nullptr;
}

GifExtensionRegistry& ExtensionRegistry() {
    // Built on the first call, which C++ makes safe between threads; entries added later through
    // the returned reference have no such protection.
    static GifExtensionRegistry registry = [] {
        GifExtensionRegistry r;
        r.AddEntry(0x01, &GifTextExtension::Class);
        r.AddEntry(0xF9, &GifGraphicControlExtension::Class);
        r.AddEntry(0xFE, &GifCommentExtension::Class);
        r.AddEntry(0xFF, &GifApplicationExtension::Class);
        return r;
    }();
    return registry;
}

GifAppExtensionRegistry& AppExtensionRegistry() {
    static GifAppExtensionRegistry registry = [] {
        GifAppExtensionRegistry r;
        r.AddEntry("NETSCAPE2.0", &GifNetscapeLoopExtension::Class);
        r.AddEntry("ANIMEXTS1.0", &GifNetscapeLoopExtension::Class);
        return r;
    }();
    return registry;
}

// ---- frames ----

GifFrame::GifFrame(GifImage* AOwnerImage)
    : GifItem(AOwnerImage), LocalColors(this), ExtensionItems(AOwnerImage) {}

// Clearing here frees the extensions before any member is destroyed. HasTransparency and
// ControlExtension are declared after ExtensionItems, so they would otherwise be gone when an
// extension's destructor writes to them.
GifFrame::~GifFrame() {
    Clear();
}

// A local table wins over the global one. If both are empty the empty local table is returned, so
// the reference is valid but EntryCount may be 0.
GifColorMap& GifFrame::EffectiveColors() {
    if (LocalColors.EntryCount > 0) return LocalColors;
    if (OwnerImage && OwnerImage->HeaderItem.GlobalColors.EntryCount > 0)
        return OwnerImage->HeaderItem.GlobalColors;
    return LocalColors;
}

void AdviseHugePages(void* Block, std::size_t Size) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
    // Rounds the start up and the end down to 2 MiB, so memory beside the block is not affected. A
    // 5 MiB block at address 3 MiB gets advice for 4 to 8 MiB; a block without a whole aligned
    // unit gets none.
    const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(Block) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(Block) + Size) & ~(huge - 1);
    // Advice only: where it is refused, the block simply keeps small pages.
    if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)Block;
    (void)Size;
#endif
}

void GifFrame::AllocatePixels() {
    // The old pixels go first so that PixelBytes does not count them below, and so that a failure
    // leaves the frame empty.
    PixelData.reset();
    PixelDataSize = 0;
    // Widened before multiplying, since 65535 x 65535 overflows an int.
    const std::uint64_t n = std::uint64_t(FrameWidth()) * std::uint64_t(FrameHeight());
    if (n == 0) return;
    if (n > (OwnerImage ? OwnerImage->FramePixelLimit : MaxFramePixels))
        RaiseGIFError(gifmsg::FrameTooLarge);
    if (OwnerImage && OwnerImage->PixelBytes() + n > OwnerImage->ImageBytesLimit)
        RaiseGIFError(gifmsg::ImageTooLarge);
    auto* p = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(n), 1));
    if (p == nullptr) RaiseGIFError(gifmsg::OutOfMemory);
    // Must come before the pixels are touched, as pages already in use miss the benefit.
    AdviseHugePages(p, static_cast<std::size_t>(n));
    PixelData.reset(p);
    // Fits: two 16-bit sides give at most 4294836225, just under 2^32.
    PixelDataSize = static_cast<std::uint32_t>(n);
}

void GifFrame::Clear() {
    // First, because the extensions' destructors still reset fields of this frame.
    ExtensionItems.Clear();
    LocalColors.Clear();
    PixelData.reset();
    PixelDataSize = 0;
    SetFrameWidth(0);
    SetFrameHeight(0);
    HasTransparency = false;
    ControlExtension = nullptr;
    DisplayData.reset();
    MaskOutdated = true;
}

namespace {
std::vector<std::uint8_t> ReadWholeFile(const std::string& FileName) {
    std::ifstream in(FileName, std::ios::binary);
    if (!in) RaiseGIFError("Cannot open file " + FileName);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
}
} // namespace

void GifFrame::LoadFromFile(const std::string& FileName) {
    const std::vector<std::uint8_t> data = ReadWholeFile(FileName);
    GifStream stream(data.data(), data.size());
    LoadFromStream(stream);
}

// ---- image ----

GifImage::GifImage() : FrameList(this), HeaderItem(this) {
    // During construction virtual calls stay in this class, so a derived PaletteChanged does not
    // run from here.
    Clear();
}

GifImage::~GifImage() {
    // Frees the frames while the image is still whole; HeaderItem and the other members declared
    // after FrameList would otherwise be destroyed before them.
    FrameList.Clear();
}

void GifImage::Clear() {
    FrameList.Clear();
    HeaderItem.GlobalColors.Clear();
    HeaderItem.SetWidth(0);
    HeaderItem.SetHeight(0);
    // The packed byte as the tables now say; with no table at all, bits - 1 masks to 7.
    const int bits = HeaderItem.GlobalColors.IndexBits();
    // The table was just cleared, so bits is 0 and the byte comes out as 0x77, without the flags
    // added below. A 16-colour table would give 0x33, then 0xB3 with the table flag.
    std::uint8_t packed = static_cast<std::uint8_t>((((bits - 1) & 7) << 4) | ((bits - 1) & 7));
    if (HeaderItem.GlobalColors.EntryCount > 0) packed |= 0x80;
    if (HeaderItem.GlobalColors.SortedByUse) packed |= 0x08;
    HeaderItem.ScreenDescriptor[4] = packed;
    PaletteChanged();
}

void GifImage::SetWidth(int W) {
    // Every frame is checked before anything changes, so a refusal keeps the old width. A frame at
    // left 10 and 100 wide needs W of at least 110.
    for (const auto& frame : FrameList.ItemList)
        if (frame->FrameLeft() + frame->FrameWidth() > W) RaiseGIFError(gifmsg::WidthTooSmall);
    HeaderItem.SetWidth(W);
    Changed();
}

void GifImage::SetHeight(int H) {
    for (const auto& frame : FrameList.ItemList)
        if (frame->FrameTop() + frame->FrameHeight() > H) RaiseGIFError(gifmsg::HeightTooSmall);
    HeaderItem.SetHeight(H);
    Changed();
}

void GifImage::DispatchWarning(const void* Sender, int Severity, const std::string& Message) {
    // Without a handler the warning is dropped and the caller carries on.
    if (WarningHandler) WarningHandler(Sender, Severity, Message);
}

void GifImage::Progress(const void* Sender, ProgressStage Stage, std::uint8_t PercentDone,
                        bool RedrawNow, const ProgressRect& R, const std::string& Msg) {
    if (OnProgress) OnProgress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
}

// Searches frames in order, then each frame's extensions. The list keeps ownership, so the pointer
// dies with its extension.
const GifNetscapeLoopExtension* GifImage::LoopExtension() const {
    for (const auto& frame : FrameList.ItemList)
        for (const auto& ext : frame->ExtensionItems.ItemList)
            if (auto* loop = dynamic_cast<const GifNetscapeLoopExtension*>(ext.get())) return loop;
    return nullptr;
}

std::string GifImage::IccProfile() const {
    static constexpr char kIdent[] = "ICCRGBG1012";
    for (const auto& frame : FrameList.ItemList)
        for (const auto& ext : frame->ExtensionItems.ItemList) {
            const auto* app = dynamic_cast<const GifUnknownAppExtension*>(ext.get());
            // Compares 11 bytes, the size of AppIdent, leaving out the terminator of kIdent.
            if (!app || std::memcmp(app->AppIdent.data(), kIdent, app->AppIdent.size()) != 0)
                continue;
            std::string profile;
            for (const auto& block : app->RawBlocks)
                profile.append(reinterpret_cast<const char*>(block->DataBytes.data()),
                               block->DataBytes.size());
            // The first match ends the search even if it holds no data. The string is raw bytes
            // and may contain zeros.
            return profile;
        }
    return {};
}

std::uint64_t GifImage::PixelBytes() const {
    // Summed in 64 bits because each frame's size alone can nearly fill 32.
    std::uint64_t total = 0;
    for (const auto& frame : FrameList.ItemList)
        total += frame->PixelDataSize;
    return total;
}

void GifImage::LoadFromData(const std::uint8_t* Data, std::size_t Size) {
    GifStream stream(Data, Size);
    LoadFromStream(stream);
}

void GifImage::LoadFromFile(const std::string& FileName) {
    // Read before the image is touched, so a file that cannot be opened leaves the current content
    // in place.
    const std::vector<std::uint8_t> data = ReadWholeFile(FileName);
    LoadFromData(data.data(), data.size());
}

} // namespace orbelin
