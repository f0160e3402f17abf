/*
 * Keeps one Settings value in step with the store. Loading replaces the value whole, while saving
 * writes texts first and then reads those same texts back into it. A changed signal follows when
 * the value ends up different, not after single writes.
 */
#include "settings/current_settings.h"

#include <vector>

namespace orbelin::settings {
namespace {

// Announces a change once the writes are over, whether or not they all succeeded.
class ChangeNotice {
public:
    ChangeNotice(CurrentSettings& owner, const Settings& value, std::function<void()> notify)
        : owner_(owner), before_(value), notify_(std::move(notify)) {}
    // Runs during stack unwinding too, so a failed write still reports whatever was taken before
    // it.
    ~ChangeNotice() {
        if (!(owner_.value() == before_)) notify_();
    }

private:
    CurrentSettings& owner_;
    Settings before_;
    std::function<void()> notify_;
};

} // namespace

CurrentSettings::CurrentSettings(SettingsStore store, QObject* parent)
    : QObject(parent), store_(std::move(store)) {}

void CurrentSettings::setValue(const Settings& value) {
    if (value_ == value) return;
    value_ = value;
    Q_EMIT changed(value_);
}

void CurrentSettings::load() {
    setValue(fromStored([this](const QString& name) { return store_.read(name); }));
}

// The store goes first: if it throws, value_ is not touched.
void CurrentSettings::write(const StoredValue& stored, const QString& text) {
    store_.write(QLatin1String(stored.name), text);
    stored.read(value_, text);
}

void CurrentSettings::save(const Settings& value, Group group) {
    const ChangeNotice notice(*this, value_, [this] { Q_EMIT changed(value_); });
    std::vector<const StoredValue*> written;
    QList<std::pair<QString, QString>> texts;
    for (const StoredValue& stored : storedValues()) {
        if (stored.group != group) continue;
        if (const std::optional<QString> text = stored.text(value)) {
            written.push_back(&stored);
            texts.append({QLatin1String(stored.name), *text});
        }
    }
    // One call for the whole group; value_ changes after it returns, pairing written[i] with
    // texts[i].
    store_.write(texts);
    for (std::size_t i = 0; i < written.size(); ++i)
        written[i]->read(value_, texts[qsizetype(i)].second);
}

void CurrentSettings::saveValue(const Settings& value, const QString& name) {
    const ChangeNotice notice(*this, value_, [this] { Q_EMIT changed(value_); });
    for (const StoredValue& stored : storedValues()) {
        if (name != QLatin1String(stored.name)) continue;
        if (const std::optional<QString> text = stored.text(value)) write(stored, *text);
        // A name outside the table ends the loop and writes nothing.
        return;
    }
}

// If a write throws, load() is not reached and value_ stays as it was, though earlier defaults are
// already stored.
void CurrentSettings::restoreDefaults() {
    for (const StoredValue& stored : storedValues())
        if (stored.defaultText)
            store_.write(QLatin1String(stored.name), QLatin1String(stored.defaultText));
    load();
}

} // namespace orbelin::settings
