#pragma once
// The metafile graphic: Windows metafiles (WMF, with or without the placeable header) and
// enhanced metafiles (EMF), played with our own record player onto a QPainter.

#include "graphics/graphics.h"

#include <QImage>

#include <memory>

namespace orbelin {

namespace metafile {
struct WmfHeader;
struct EmfHeader;
} // namespace metafile

class MetafileGraphic : public Graphic {
public:
    MetafileGraphic();
    ~MetafileGraphic() override;

    // The natural size in screen pixels: a placeable file's bounding box at its units per
    // inch, a plain file's window extent, an enhanced file's frame at the screen's dpi.
    int Width() const override { return width_; }
    int Height() const override { return height_; }

    // Reads the header; raises PictureError for data that are no metafile we can play.
    void LoadFromData(const QByteArray& data) override;

    // Plays the records with the picture's bounds scaled into rect, clipped to it. On a screen
    // whose profile is not sRGB they are played into a copy of the size drawn, converted to the
    // screen's colours (kept while size and profile stay); records that read what lies under
    // the picture then find it transparent.
    void Draw(QPainter& canvas, const QRect& rect) override;
    bool IsDrawing() const override { return true; }
    int BitsPerPixel() const override { return 0; }

    bool Enhanced() const { return emf_ != nullptr; }

    // Natural sizes beyond this are refused at load.
    static constexpr int kMaxSide = 16384;

private:
    void Play(QPainter& canvas, const QRectF& target) const;

    QByteArray data_;
    std::unique_ptr<metafile::WmfHeader> wmf_;
    std::unique_ptr<metafile::EmfHeader> emf_;
    int width_ = 0, height_ = 0;
    QImage shown_; // played and converted, for a screen that is not sRGB
    quint64 shownGeneration_ = 0;
};

// Registers "wmf" and "emf" with PictureContainer.
void RegisterMetafileFormats();

} // namespace orbelin
