/*
 * Keeps named texts in QSettings, opened afresh in each call from the stored organisation and
 * application; the single-value write goes through the list write, so both report failure alike.
 */
#include "services/settings_store.h"

#include <QSettings>

namespace orbelin {

SettingsStore::SettingsStore(QString organisation, QString application)
    : organisation_(std::move(organisation)), application_(std::move(application)) {}

std::optional<QString> SettingsStore::read(const QString& name) const {
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, organisation_,
                             application_);
    // A missing name would otherwise read as an empty text, the same as a stored empty one.
    if (!settings.contains(name)) return std::nullopt;
    return settings.value(name).toString();
}

void SettingsStore::write(const QString& name, const QString& text) const {
    write({{name, text}});
}

void SettingsStore::write(const QList<std::pair<QString, QString>>& values) const {
    // first() below needs a non-empty list.
    if (values.isEmpty()) return;
    const std::string failed =
        "Failed to set data for '" + values.first().first.toStdString() + "'";
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, organisation_, application_);
    if (!settings.isWritable()) throw SettingsStoreError(failed);
    for (const auto& [name, text] : values)
        settings.setValue(name, text);
    settings.sync(); // QSettings writes a temporary file and renames it: never half-written
    // setValue() returns nothing, so a failed write shows only in the status after sync().
    if (settings.status() != QSettings::NoError) throw SettingsStoreError(failed);
}

} // namespace orbelin
