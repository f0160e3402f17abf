#pragma once
// The settings store: one text per name in the program's native settings file,
// $XDG_CONFIG_HOME/Kelvaro/Orbelin.conf on Linux (the registry key on Windows). Every read
// and write opens the file anew; nothing is cached, so another copy of the program sees a
// value as soon as it is written.

#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>

namespace orbelin {

class SettingsStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SettingsStore {
public:
    SettingsStore(QString organisation = QStringLiteral("Kelvaro"),
                  QString application = QStringLiteral("Orbelin"));

    // Nothing when the name is not stored.
    std::optional<QString> read(const QString& name) const;
    // Raises SettingsStoreError, naming the value, when it cannot be stored.
    void write(const QString& name, const QString& text) const;
    // Several values in one opening of the file, which goes to disk once: a synced rewrite
    // of the whole file per value made closing the window wait. Raises SettingsStoreError,
    // naming the first value, when they cannot be stored; then none of them is.
    void write(const QList<std::pair<QString, QString>>& values) const;

private:
    QString organisation_;
    QString application_;
};

} // namespace orbelin
