#pragma once
// The settings the program runs with, loaded from and saved to the settings store.

#include "services/settings_store.h"
#include "settings/settings.h"

#include <QObject>

namespace orbelin::settings {

class CurrentSettings : public QObject {
    Q_OBJECT
public:
    explicit CurrentSettings(SettingsStore store = {}, QObject* parent = nullptr);

    const Settings& value() const { return value_; }
    // Takes a value (the settings dialog's, when it closes) without storing it.
    void setValue(const Settings& value);

    // Reads every stored value (settings.h says how missing and odd texts read).
    void load();
    // The writes raise SettingsStoreError naming the value that could not be stored; what
    // was stored before it stays stored and taken.
    // Writes the values of a group that have a text, in the table's order and in one go:
    // when they cannot be stored, none of them is stored or taken.
    void save(const Settings& value, Group group);
    // Writes one value by its stored name.
    void saveValue(const Settings& value, const QString& name);
    // Writes the defaults, then reads everything again: values without a default (the start
    // folder, the placement) stay as they were stored.
    void restoreDefaults();

Q_SIGNALS:
    void changed(const orbelin::settings::Settings& value);

private:
    void write(const StoredValue& stored, const QString& text);

    SettingsStore store_;
    Settings value_;
};

} // namespace orbelin::settings
