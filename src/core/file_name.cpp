/*
 * Finds an extension by comparing the positions of the last dot and the last separator, and lowers
 * it in a second step on a copy.
 */
#include "core/file_name.h"

#include <algorithm>

namespace orbelin {

QString fileExtension(const QString& path) {
    const qsizetype dot = path.lastIndexOf(u'.');
    const qsizetype separator =
        std::max({path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'), path.lastIndexOf(u':')});
    // In "a.b/c" the dot at 1 lies before the separator at 3, so the dot belongs to a folder.
    if (dot < 0 || dot < separator) return {};
    return path.mid(dot);
}

QString lowerFileExtension(const QString& path) {
    QString extension = fileExtension(path);
    for (QChar& c : extension)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
    return extension;
}

} // namespace orbelin
