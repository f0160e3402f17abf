#include "services/settings_store.h"

#include <QSettings>
#include <QStringList>

namespace orbelin {
namespace {

struct KeyName {
    QString organisation, application;
};

KeyName splitKey(const QString& keyPath) {
    const QStringList parts = keyPath.split('\\', Qt::SkipEmptyParts);
    if (parts.size() < 2) return {QStringLiteral("Kelvaro"), QStringLiteral("Orbelin")};
    return {parts.at(parts.size() - 2), parts.last()};
}

} // namespace

void WriteRegistryString(const QString& keyPath, const QString& name, const QString& text) {
    const KeyName key = splitKey(keyPath);
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, key.organisation,
                       key.application);
    if (!settings.isWritable())
        throw SettingsStoreError("Failed to set data for '" + name.toStdString() + "'");
    settings.setValue(name, text);
    settings.sync(); // QSettings writes a temporary file and renames it: never half-written
    if (settings.status() != QSettings::NoError)
        throw SettingsStoreError("Failed to set data for '" + name.toStdString() + "'");
}

QString ReadRegistryString(const QString& keyPath, const QString& name,
                           const QString& defaultText) {
    const KeyName key = splitKey(keyPath);
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, key.organisation,
                       key.application);
    if (!settings.contains(name)) return defaultText;
    return settings.value(name).toString();
}

} // namespace orbelin
