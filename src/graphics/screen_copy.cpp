/*
 * Keeps a picture converted to the screen's colours and redoes it when the display generation
 * moves on; each conversion starts from the stored colours, so rounding losses never add up.
 */
#include "graphics/screen_copy.h"

#include "colour/colour_transform.h"

#include <utility>

namespace orbelin {

void ScreenCopy::Set(QImage stored, colour::PictureColour colour) {
    shown_ = std::move(stored);
    stored_ = QImage();
    storedTable_.clear();
    colour_ = std::move(colour);
    generation_ = colour::DisplayGeneration() + 1; // never the one in force
    Update();
}

bool ScreenCopy::Update() {
    // The generation first: a change in between leaves the copy looking stale, not current.
    const quint64 generation = colour::DisplayGeneration();
    if (generation == generation_) return false;
    generation_ = generation;
    if (shown_.format() == QImage::Format_Indexed8) {
        // The first conversion saves the file's table; later ones put it back before converting.
        if (storedTable_.isEmpty())
            storedTable_ = shown_.colorTable();
        else
            shown_.setColorTable(storedTable_);
        colour::ConvertToDisplay(shown_, colour_);
        return true;
    }
    if (!stored_.isNull()) shown_ = stored_;
    QImage converted = shown_;
    if (colour::ConvertToDisplay(converted, colour_)) {
        // Only the first conversion that changes something needs to save the original pixels.
        if (stored_.isNull()) stored_ = std::move(shown_);
        shown_ = std::move(converted);
    }
    return true;
}

} // namespace orbelin
