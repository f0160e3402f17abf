// Feeds arbitrary bytes to the readers of the program's own text files: a language file
// (Windows-1250, its line rules, every key the windows look up, the file-type filter) or a
// set of stored settings (every stored name's text, the numbers, the window's placement on
// one or two screens). The first byte chooses which.
#include "app/window_placement.h"
#include "core/convert.h"
#include "localisation/language_file.h"
#include "localisation/languages.h"
#include "settings/settings.h"

#include <QByteArray>
#include <QList>
#include <QRect>

#include <cstddef>
#include <cstdint>

using namespace orbelin;

namespace {

void languageFile(const QByteArray& bytes) {
    const QString text = localisation::decodeWindows1250(bytes);
    if (text.size() != bytes.size()) __builtin_trap(); // one character a byte
    const localisation::LanguageFile file(localisation::splitLines(text));
    for (const QString& key : localisation::messageKeys())
        (void)file.value(key);
    for (const QString& key : localisation::captionKeys())
        (void)file.value(key);
    (void)localisation::buildFilter(file);
    localisation::MessageTexts texts = localisation::MessageTexts::builtIn();
    texts.takeFrom(file);
    (void)localisation::encodeWindows1250(text);
}

int number(const QByteArray& bytes, int at) {
    int v = 0;
    for (int i = 0; i < 4; ++i)
        v = int(unsigned(v) << 8 | quint8(at + i < bytes.size() ? bytes[at + i] : 0));
    return v;
}

void storedSettings(const QByteArray& bytes) {
    // One stored text per name, in the table's order, separated by line feeds.
    const QList<QByteArray> texts = bytes.split('\n');
    const auto& values = settings::storedValues();
    const settings::Settings read = settings::fromStored([&](const QString& name) {
        for (std::size_t i = 0; i < values.size(); ++i)
            if (name == QLatin1String(values[i].name) && qsizetype(i) < texts.size())
                return std::optional<QString>(localisation::decodeWindows1250(texts[qsizetype(i)]));
        return std::optional<QString>();
    });
    for (const settings::StoredValue& v : values)
        (void)v.text(read);
    (void)TryStrToInt(read.interval);
    // The stored bounds on screens whose areas come from the input's last bytes: the window
    // must end up whole on one of them.
    const int at = int(std::max<qsizetype>(0, bytes.size() - 16));
    const auto side = [&](int i) { return qint16(number(bytes, at + 2 * i) & 0xffff); };
    QList<QRect> screens{QRect(side(0), side(1), std::max(1, int(side(2)) & 0x7fff),
                               std::max(1, int(side(3)) & 0x7fff))};
    if (bytes.size() & 1)
        screens.append(QRect(side(4), side(5), std::max(1, int(side(6)) & 0x7fff),
                             std::max(1, int(side(7)) & 0x7fff)));
    const WindowBounds placed =
        placeOnScreens({read.left, read.top, read.width, read.height}, screens);
    bool inside = false;
    for (const QRect& s : screens)
        inside = inside ||
                 (placed.width >= 1 && placed.height >= 1 && placed.left >= s.left() &&
                  placed.top >= s.top() &&
                  std::int64_t(placed.left) + placed.width <= std::int64_t(s.left()) + s.width() &&
                  std::int64_t(placed.top) + placed.height <= std::int64_t(s.top()) + s.height());
    if (!inside) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] & 1)
        storedSettings(bytes);
    else
        languageFile(bytes);
    return 0;
}
