#pragma once
// The settings store: one string value per name under the program's key, one access
// object per read or write, nothing cached. On Linux the key is the native QSettings file
// $XDG_CONFIG_HOME/Kelvaro/Orbelin.conf; on Windows the registry key itself.

#include "core/errors.h"

#include <QString>

#include <stdexcept>

namespace orbelin {

class SettingsStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline const QString kRegistryKey = QStringLiteral("Software\\Kelvaro\\Orbelin");

// keyPath is "Software\<organisation>\<application>"; raises SettingsStoreError when the
// value cannot be stored.
void WriteRegistryString(const QString& keyPath, const QString& name, const QString& text);
QString ReadRegistryString(const QString& keyPath, const QString& name, const QString& defaultText);

} // namespace orbelin
