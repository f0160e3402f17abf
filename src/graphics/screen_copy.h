#pragma once
// A picture read whole, held in the screen's colours: the file's pixels (sRGB, as a format
// without profiles stores them) converted to the screen's profile, and converted again from the
// stored ones when that profile changes. A palette picture has its colour table converted; a
// picture of other pixels keeps its stored copy beside the converted one only while they differ.
// With colour management off, or an sRGB screen, the picture is the stored one, byte for byte.

#include "colour/picture_colour.h"

#include <QImage>
#include <QList>

namespace orbelin {

class ScreenCopy {
public:
    // Takes the picture as stored and converts it for the screen's profile in force.
    void Set(QImage stored, colour::PictureColour colour = {});
    // Converts again when the screen's profile is no longer the one the copy is for; returns
    // whether it did.
    bool Update();
    // The picture in the screen's colours.
    const QImage& Shown() const { return shown_; }

private:
    QImage shown_;
    QImage stored_;           // pixels other than a palette's, once they were converted
    QList<QRgb> storedTable_; // a palette picture's table, once it was converted
    colour::PictureColour colour_;
    quint64 generation_ = 0;
};

} // namespace orbelin
