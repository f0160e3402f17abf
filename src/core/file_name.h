#pragma once
// The one rule for a file name's extension, shared by the picture registry, the views and
// the viewing layer.

#include <QString>

namespace orbelin {

// The text from the last "." after the last separator, dot included; empty when there is
// none. "\" and ":" count as separators too, so a Windows path splits the same way.
QString fileExtension(const QString& path);
// The same with A to Z lowered: extensions are compared without regard to ASCII case.
QString lowerFileExtension(const QString& path);

} // namespace orbelin
