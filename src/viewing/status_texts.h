#pragma once
// The texts of the status bar's first two panels, from what is on view and the words of the
// language in use:
//   the file:     "field.jpg  3 / 41", or why the last file did not open ("file is empty");
//   the picture:  "6000 × 4000 · 24-bit · 5.1 MB · 25 %", an animation adding "12 frames".
// File sizes count in powers of 1000 (kB, MB, GB), as the desktop's file managers do.

#include "localisation/status_words.h"
#include "viewing/on_view.h"

#include <QString>

namespace orbelin::viewing {

QString fileText(const OnView& view, const localisation::StatusWords& words);
QString pictureText(const OnView& view, const localisation::StatusWords& words);

// The reason alone, as fileText gives it.
QString failureText(const LoadFailure& failure, const localisation::StatusWords& words);
// "512 B", "1.5 kB", "5.1 MB", "2.0 GB", with the given decimal mark.
QString fileSizeText(qint64 bytes, const QString& decimalMark);

} // namespace orbelin::viewing
