/*
 * Builds the status bar's texts from an OnView value and the words of the current language.
 * fileText tells the file and its place, or hands a failure to failureText; pictureText joins the
 * picture's facts and calls fileSizeText for the size. Unknown or absent facts are left out rather
 * than shown as blanks.
 */
#include "viewing/status_texts.h"

#include <QStringList>

#include <cmath>

namespace orbelin::viewing {

using localisation::StatusWord;

QString failureText(const LoadFailure& failure, const localisation::StatusWords& words) {
    using Kind = LoadFailure::Kind;
    switch (failure.kind) {
    case Kind::NotFound:
        return words.text(StatusWord::NotFound);
    case Kind::NoPermission:
        return words.text(StatusWord::NoPermission);
    case Kind::EmptyFile:
        return words.text(StatusWord::EmptyFile);
    case Kind::UnknownType:
        return words.text(StatusWord::UnknownType).arg(failure.format);
    case Kind::WrongFormat:
        return words.text(StatusWord::WrongFormat).arg(failure.format);
    case Kind::Truncated:
        // Both counts must be usable: 0 of 480 rows is worth telling, while -1 or a total of 0
        // falls back to the plain wording.
        if (failure.rowsRead >= 0 && failure.rows > 0)
            return words.text(StatusWord::TruncatedRows).arg(failure.rowsRead).arg(failure.rows);
        return words.text(StatusWord::Truncated);
    case Kind::Other:
        // Leaves the switch for the reader's own text, which is shown as it is.
        break;
    }
    return failure.text;
}

QString fileText(const OnView& view, const localisation::StatusWords& words) {
    // The first match wins: a failure hides the file on view, and a deleted file is told as such
    // even if it still has a place in the list.
    if (view.failure) return failureText(*view.failure, words);
    if (view.fileName.isEmpty()) return {};
    if (view.gone) return words.text(StatusWord::Deleted).arg(view.fileName);
    if (view.place < 0) return view.fileName;
    // One pass, so a "%2" in a file's name stays as it is.
    return QStringLiteral("%1  %2 / %3")
        .arg(view.fileName, QString::number(view.place + 1), QString::number(view.count));
}

QString fileSizeText(qint64 bytes, const QString& decimalMark) {
    // Below 1000 the count is exact and needs no decimal mark.
    if (bytes < 1000) return QStringLiteral("%1 B").arg(bytes);
    static const char* const units[] = {"kB", "MB", "GB", "TB"};
    double value = double(bytes);
    // The loop divides at least once and so starts at kB: 1500 gives 1.5 and unit 0.
    int unit = -1;
    // The unit is chosen after rounding, so 999 960 bytes are "1.0 MB", not "1000.0 kB".
    do {
        value /= 1000.0;
        // For 999 960 the first pass gives 999.96, which rounds to 10000 tenths, so a second pass
        // makes it 0.99996 MB. The limit of 3 keeps larger values in TB.
        ++unit;
    } while (std::round(value * 10.0) >= 10000.0 && unit < 3);
    QString number = QString::number(value, 'f', 1);
    // QString::number writes a point whatever the locale, so the language's mark is put in
    // afterwards.
    number.replace(QLatin1Char('.'), decimalMark);
    return number + ' ' + QLatin1String(units[unit]);
}

QString pictureText(const OnView& view, const localisation::StatusWords& words) {
    if (!view.picture) return {};
    const PictureFacts& p = *view.picture;
    QStringList parts;
    parts << QString::fromUtf8("%1 × %2").arg(p.size.width()).arg(p.size.height());
    // A vector drawing has no depth to tell, and a depth of 0 means unknown, so that part is then
    // left out.
    if (p.vector)
        parts << words.text(StatusWord::Vector);
    else if (p.bitsPerPixel > 0)
        parts << words.text(p.grey ? StatusWord::GreyBits : StatusWord::Bits).arg(p.bitsPerPixel);
    if (!p.colourSpace.isEmpty()) parts << p.colourSpace;
    if (p.fileBytes >= 0) parts << fileSizeText(p.fileBytes, words.text(StatusWord::DecimalMark));
    parts << QStringLiteral("%1 %").arg(p.zoomPercent);
    if (p.frames > 1) parts << words.text(StatusWord::Frames).arg(p.frames);
    // page counts from 0 and is shown from 1: page 0 of 3 reads as 1 and 3.
    if (p.pages > 1)
        parts << words.text(StatusWord::Page)
                     .arg(QString::number(p.page + 1), QString::number(p.pages));
    if (!p.note.isEmpty()) parts << p.note;
    // The profile's own words, as a reader's note is given.
    if (!p.colourIgnored.isEmpty()) parts << QStringLiteral("ICC: ") + p.colourIgnored;
    // Joining a list puts separators only between parts that are present.
    return parts.join(QString::fromUtf8(" · "));
}

} // namespace orbelin::viewing
