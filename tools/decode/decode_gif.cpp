// GIF files through the viewer's own GIF reader: structure as JSON, frames as PAM or PGM.
#include "decode.h"

#include "colour/colour_transform.h"
#include "gif/gif_image.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace orbelin::decode {
namespace {

// The frame in its effective colour table; the transparent index gets alpha 0. Indices the
// table does not hold come out opaque black, as does a frame without any table.
QImage FrameImage(GifFrame& frame) {
    // An empty frame, or one too large to allocate, gives a null image, which is returned before
    // any pixel is touched.
    QImage image(frame.FrameWidth(), frame.FrameHeight(), QImage::Format_RGBA8888);
    if (image.isNull()) return image;
    const GifColorMap& colors = frame.EffectiveColors();
    // RGBA8888 keeps red, green, blue, alpha in this byte order.
    std::uint8_t lut[256][4];
    for (int i = 0; i < 256; ++i) {
        const GifColor c = i < colors.EntryCount ? colors.ColorEntries[i] : GifColor{0, 0, 0};
        lut[i][0] = c.Red;
        lut[i][1] = c.Green;
        lut[i][2] = c.Blue;
        lut[i][3] = 255;
    }
    const GifGraphicControlExtension* gce = frame.ControlExtension;
    // Only alpha changes, so the hidden colour survives in the output: a transparent entry of pure
    // red becomes 255, 0, 0, 0.
    if (gce && gce->HasTransparentColor()) lut[gce->TransparentIndex()][3] = 0;
    for (int y = 0; y < image.height(); ++y) {
        std::uint8_t* row = image.scanLine(y);
        // PixelData holds one index byte per pixel with no padding between rows: in a frame 10
        // wide, row 3 starts at byte 30. The cast comes before the multiplication so that large
        // frames do not overflow int.
        const std::uint8_t* src = frame.PixelData.get() + std::size_t(y) * image.width();
        for (int x = 0; x < image.width(); ++x)
            std::memcpy(row + 4 * x, lut[src[x]], 4);
    }
    return image;
}

// What the colour tables mean; with a target (--colour), the tables converted to it.
colour::PictureColour TakeColours(GifImage& image) {
    const std::string icc = image.IccProfile();
    colour::PictureColour colour =
        icc.empty() ? colour::PictureColour::Srgb()
                    : colour::PictureColour::FromIcc(QByteArray(icc.data(), qsizetype(icc.size())));
    // DecodeGif sets the target first; with none, the tables stay as stored and only the colour's
    // meaning is returned.
    if (!colour::DisplayOn()) return colour;
    const bool ignored = colour.kind() == colour::PictureColour::Kind::Ignored;
    std::string why;
    const auto transform =
        colour::Between(colour, colour::DisplayProfile(), colour::Pixels::Rgb32, &why);
    // A profile that was already ignored keeps its own reason; otherwise the reason given here
    // replaces it and ends up in the JSON line's "profile".
    if (!why.empty() && !ignored) colour = colour::PictureColour::Ignored(why);
    if (!transform) return colour;
    // Each table is converted once, in place. Converting frame by frame instead would convert the
    // global table again for every frame that shares it.
    std::vector<GifColorMap*> maps{&image.HeaderItem.GlobalColors};
    for (const auto& frame : image.FrameList.ItemList)
        maps.push_back(&frame->LocalColors);
    for (GifColorMap* map : maps) {
        // The count is held to the table's capacity, so a larger EntryCount cannot carry the loops
        // past ColorEntries. An empty local table gives 0 and passes through unchanged.
        const int count = std::min(map->EntryCount, map->EntryCapacity());
        std::vector<QRgb> table;
        for (int i = 0; i < count; ++i) {
            const GifColor& c = map->ColorEntries[std::size_t(i)];
            table.push_back(qRgb(c.Red, c.Green, c.Blue));
        }
        transform->Apply(table.data(), table.data(), count);
        for (int i = 0; i < count; ++i) {
            const QRgb c = table[std::size_t(i)];
            map->ColorEntries[std::size_t(i)] = {std::uint8_t(qRed(c)), std::uint8_t(qGreen(c)),
                                                 std::uint8_t(qBlue(c))};
        }
    }
    return colour;
}

// Without a control extension, delay and disposal print as 0, the same as a stored 0, while
// transparent prints as null. The delay stays in hundredths of a second: 10 means 100 ms.
std::string FrameJson(const GifFrame& frame) {
    const GifGraphicControlExtension* gce = frame.ControlExtension;
    std::string transparent = "null";
    if (gce && gce->HasTransparentColor()) transparent = std::to_string(gce->TransparentIndex());
    // The fixed text takes about 100 characters and the numbers at most 11 each, so a line stays
    // well under 256.
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "{\"left\": %d, \"top\": %d, \"width\": %d, \"height\": %d, \"interlaced\": %s, "
                  "\"delay\": %d, \"disposal\": %d, \"transparent\": %s}",
                  frame.FrameLeft(), frame.FrameTop(), frame.FrameWidth(), frame.FrameHeight(),
                  frame.IsInterlaced() ? "true" : "false", gce ? gce->DelayHundredths() : 0,
                  gce ? gce->DisposalMethod() : 0, transparent.c_str());
    return buf;
}

} // namespace

int DecodeGif(const Options& options) {
    if (const std::string why = SetColourTarget(options.colour); !why.empty())
        return ReportError(why);
    QFile file(options.path);
    if (!file.open(QIODevice::ReadOnly))
        return ReportError("Cannot open file " + options.path.toStdString());
    const QByteArray data = file.readAll();

    // Declared before the image because the handler keeps a reference to it: locals are destroyed
    // in reverse order, so the list outlives the image.
    std::vector<std::string> warnings;
    GifImage image;
    image.WarningHandler = [&](const void*, int, const std::string& message) {
        warnings.push_back(message);
    };
    try {
        image.LoadFromData(reinterpret_cast<const std::uint8_t*>(data.constData()),
                           static_cast<std::size_t>(data.size()));
    } catch (const GifError& e) {
        return ReportError(e.what());
    }

    // Must come before the frames are written, since FrameImage reads the tables this converts.
    // Index output is unaffected, as PixelData is not changed.
    const colour::PictureColour colour = TakeColours(image);

    const int count = image.FrameList.Count();
    for (int i = 0; i < count && !options.outPrefix.isEmpty(); ++i) {
        GifFrame& frame = *image.FrameList[i];
        const bool ok =
            options.indices
                ? WritePgm(FrameFileName(options.outPrefix, i, "pgm"), frame.FrameWidth(),
                           frame.FrameHeight(), frame.PixelData.get())
                : WritePam(FrameFileName(options.outPrefix, i, "pam"), FrameImage(frame));
        // The JSON line is printed only after every frame is written, so a failure leaves the
        // error as the sole line on stdout. Frames written before it stay on disk.
        if (!ok) return ReportError("Cannot write frame " + std::to_string(i));
    }

    // A file without the loop extension gives null, which keeps it apart from a stored count of 0.
    const GifNetscapeLoopExtension* loop = image.LoopExtension();
    std::string json = "{\"format\": \"gif\", \"width\": " + std::to_string(image.GetWidth()) +
                       ", \"height\": " + std::to_string(image.GetHeight()) +
                       ", \"frames\": " + std::to_string(count) + ", \"loop_count\": " +
                       (loop ? std::to_string(loop->LoopCount) : std::string("null")) +
                       ", \"profile\": " + JsonString(colour.Describe()) + ", \"frame_info\": [";
    for (int i = 0; i < count; ++i)
        json += (i ? ", " : "") + FrameJson(*image.FrameList[i]);
    json += "], \"warnings\": [";
    for (std::size_t i = 0; i < warnings.size(); ++i)
        json += (i ? ", " : "") + JsonString(warnings[i]);
    json += "]}";
    std::printf("%s\n", json.c_str());
    return 0;
}

} // namespace orbelin::decode
