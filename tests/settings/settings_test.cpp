// The settings value and its stored texts: how each reads, the odd ones included, what is
// written and the defaults; and the current settings over a real settings file.
#include "settings/current_settings.h"
#include "settings/settings.h"

#include "core/convert.h"
#include "support/stored_settings.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace orbelin::settings;
using namespace orbelin::testing;

namespace {

// Stored numbers are read with the platform conversion; what that means for a stored text.
TEST(StoredNumbers, ReadWithThePlatformConversion) {
    constexpr int kMin = std::numeric_limits<int>::min();
    struct Case {
        const char* text;
        std::optional<int> value;
    } const cases[] = {
        {"3", 3},
        {"  3", 3},
        {"+3", 3},
        {"-3", -3},
        {"007", 7},
        {"$1F", 31},
        {"$ff", 255},
        {"-$10", -16},
        {"$FFFFFFFF", -1}, // hexadecimal gives the bit pattern
        {"2147483647", 2147483647},
        {"-2147483648", kMin},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"$100000000", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"3 ", std::nullopt}, // nothing may follow
        {"1a", std::nullopt},
        {"abc", std::nullopt},
        {"--1", std::nullopt},
        {"\t3", std::nullopt}, // blanks are spaces only
        {"0x10", std::nullopt},
        {"3.0", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orbelin::TryStrToInt(QString::fromLatin1(c.text)), c.value)
            << "text '" << c.text << "'";
}

// The value stored texts read as; a name mapped to nullptr is missing.
Settings readFrom(const QMap<QString, QString>& texts) {
    return fromStored([&](const QString& name) -> std::optional<QString> {
        if (!texts.contains(name)) return std::nullopt;
        return texts.value(name);
    });
}

// The texts a value writes for a group, in their order.
QStringList written(const Settings& value, Group group) {
    QStringList texts;
    for (const StoredValue& v : storedValues())
        if (v.group == group)
            if (const std::optional<QString> text = v.text(value)) texts << v.name + ("=" + *text);
    return texts;
}

TEST(StoredValues, MissingOrNotANumberGivesTheDefault) {
    struct Case {
        const char* text; // nullptr: missing
        int language, direction;
    } const cases[] = {
        {nullptr, 1, 0}, {"", 1, 0},     {"abc", 1, 0},  {"0", 0, 0},    {"2", 2, 2},  {"4", 4, 2},
        {"7", 7, 2},     {"-1", -1, -1}, {"-3", -3, -1}, {" 3", 3, 2},   {"$1", 1, 1}, {"1", 1, 1},
        {"3", 3, 2},     {"99", 99, 2},  {"-2", -2, -1}, {"-5", -5, -1},
    };
    for (const Case& c : cases) {
        QMap<QString, QString> texts;
        if (c.text) texts = {{"jezik", c.text}, {"smer showa", c.text}};
        const Settings value = readFrom(texts);
        const char* shown = c.text ? c.text : "(missing)";
        EXPECT_EQ(value.language, c.language) << "text '" << shown << "'";
        // The direction is the item it selects among three: larger numbers the last,
        // numbers below -1 none.
        EXPECT_EQ(value.direction, c.direction) << "text '" << shown << "'";
    }
}

TEST(StoredValues, YesIsExactlyJa) {
    for (const char* name : {"skrci", "shrani dir", "prisoten"}) {
        SCOPED_TRACE(name);
        auto on = [&](const char* text) {
            const Settings value = readFrom({{name, text}});
            return value.fit || value.useStartFolder || value.firstStartRecorded;
        };
        EXPECT_TRUE(on("ja"));
        for (const char* no : {"JA", "Ja", "jA", "ja ", " ja", "ne", "", "yes"})
            EXPECT_FALSE(on(no)) << no;
    }
    Settings value;
    value.fit = true;
    value.useStartFolder = false;
    EXPECT_TRUE(written(value, Group::Options).contains("skrci=ja"));
    EXPECT_TRUE(written(value, Group::Options).contains("shrani dir=ne"));
}

TEST(StoredValues, TextsAndPlacementReadAsStored) {
    struct Case {
        QMap<QString, QString> texts;
        Settings want;
    };
    Settings missing;
    Settings typed;
    typed.interval = "abc"; // as typed: the timer checks it
    typed.startFolder = "/srv/x";
    Settings normal;
    normal.maximised = false;
    normal.left = -50;
    normal.top = 100; // not a number: the default
    normal.width = 760;
    const Case cases[] = {
        {{}, missing},
        {{{"slideshow", "abc"}, {"dir", "/srv/x"}}, typed},
        {{{"windowstate", "0"}, {"left", "-50"}, {"top", "x"}, {"width", "760"}}, normal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readFrom(c.texts), c.want);
    EXPECT_TRUE(missing.interval.isEmpty()) << "a missing interval reads empty";
    EXPECT_TRUE(missing.maximised) << "no placement stored: maximised";
    EXPECT_FALSE(readFrom({{"windowstate", "2"}}).maximised) << "only 1 is maximised";
}

TEST(StoredValues, OptionsAreWrittenInTheirOrder) {
    Settings value;
    value.fit = true;
    value.language = 3;
    value.interval = "abc";
    value.direction = -1;
    value.startFolder = "";
    value.useStartFolder = true;
    EXPECT_EQ(written(value, Group::Options).join(','),
              "skrci=ja,jezik=3,slideshow=abc,smer showa=-1,verzija=2.0,dir=,shrani dir=ja,"
              "barvni profil=zaslon");
    // A language that names no menu item is not written.
    for (int language : {-1, 5, 7}) {
        value.language = language;
        EXPECT_FALSE(written(value, Group::Options).join(',').contains("jezik")) << language;
    }
}

TEST(StoredValues, PlacementOfAMaximisedWindowIsItsStateAlone) {
    Settings value;
    value.maximised = false;
    value.left = 5;
    value.top = 57;
    value.height = 511;
    value.width = 760;
    EXPECT_EQ(written(value, Group::Placement).join(','),
              "windowstate=0,left=5,top=57,height=511,width=760");
    value.maximised = true;
    EXPECT_EQ(written(value, Group::Placement).join(','), "windowstate=1");
    EXPECT_EQ(written(value, Group::Marker).join(','), "prisoten=ja");
}

// The file panel's width, once dragged, is kept whatever the window's state; a stored text
// that is no number reads as never dragged.
TEST(StoredValues, ThePanelWidthOnceDragged) {
    Settings value;
    value.panelWidth = 200;
    EXPECT_EQ(written(value, Group::Placement).join(','), "windowstate=1,panelwidth=200");
    value.maximised = false;
    EXPECT_TRUE(written(value, Group::Placement).join(',').endsWith(",width=780,panelwidth=200"));
    EXPECT_EQ(readFrom({{"panelwidth", "250"}}).panelWidth, 250);
    EXPECT_EQ(readFrom({{"panelwidth", "wide"}}).panelWidth, 0);
    EXPECT_EQ(readFrom({}).panelWidth, 0);
}

TEST(StoredValues, DefaultsInTheirOrder) {
    QStringList defaults;
    for (const StoredValue& v : storedValues())
        if (v.defaultText) defaults << v.name + ("=" + QString::fromLatin1(v.defaultText));
    EXPECT_EQ(defaults.join(','),
              "skrci=ne,jezik=1,slideshow=3,smer showa=0,shrani dir=ne,barvni profil=zaslon");
}

// Colour management: the screen's profile, off, or a profile file in its place; what is not
// "ne" nor "zaslon" is a file's path, and a file source without a path writes the screen.
TEST(StoredValues, ColourSourceReadsAndWritesAsStored) {
    struct Case {
        const char* text; // nullptr: missing
        ColourSource source;
        const char* file;
        const char* written;
    } const cases[] = {
        {nullptr, ColourSource::Screen, "", "zaslon"},
        {"zaslon", ColourSource::Screen, "", "zaslon"},
        {"", ColourSource::Screen, "", "zaslon"},
        {"ne", ColourSource::Off, "", "ne"},
        {"/srv/profiles/wide gamut.icc", ColourSource::File, "/srv/profiles/wide gamut.icc",
         "/srv/profiles/wide gamut.icc"},
        {"NE", ColourSource::File, "NE", "NE"},
    };
    for (const Case& c : cases) {
        QMap<QString, QString> texts;
        if (c.text) texts = {{"barvni profil", c.text}};
        const Settings value = readFrom(texts);
        EXPECT_EQ(int(value.colourSource), int(c.source)) << (c.text ? c.text : "(missing)");
        EXPECT_EQ(value.colourProfileFile, QString::fromUtf8(c.file));
        EXPECT_TRUE(
            written(value, Group::Options).contains(QStringLiteral("barvni profil=") + c.written))
            << written(value, Group::Options).join(',').toStdString();
    }
    Settings noFile;
    noFile.colourSource = ColourSource::File;
    EXPECT_TRUE(written(noFile, Group::Options).contains("barvni profil=zaslon"));
}

// ---- the current settings over the real settings file ----

class Current : public ::testing::Test {
protected:
    void SetUp() override { clearStore(); }
    void TearDown() override { clearStore(); }
};

TEST_F(Current, LoadsWhatIsStoredAndSavesAGroup) {
    store("jezik", "2");
    store("smer showa", "9");
    CurrentSettings current;
    QSignalSpy changes(&current, &CurrentSettings::changed);
    current.load();
    EXPECT_EQ(current.value().language, 2);
    EXPECT_EQ(current.value().direction, 2);
    EXPECT_EQ(changes.size(), 1);
    current.load();
    EXPECT_EQ(changes.size(), 1) << "nothing changed, nothing said";

    Settings value = current.value();
    value.interval = "7";
    value.language = -1; // no language marked: the stored one stays
    current.save(value, Group::Options);
    EXPECT_EQ(stored("slideshow"), "7");
    EXPECT_EQ(stored("jezik"), "2");
    EXPECT_EQ(stored("verzija"), "2.0");
    EXPECT_EQ(stored("windowstate"), "<missing>") << "another group";
    EXPECT_EQ(current.value().interval, "7");
    EXPECT_EQ(current.value().language, 2);
    EXPECT_EQ(changes.size(), 2);
}

TEST_F(Current, DefaultsKeepTheFolderAndThePlacement) {
    store("dir", "/srv/x");
    store("shrani dir", "ja");
    store("width", "640");
    store("slideshow", "9");
    CurrentSettings current;
    current.restoreDefaults();
    EXPECT_EQ(stored("slideshow"), "3");
    EXPECT_EQ(stored("shrani dir"), "ne");
    EXPECT_EQ(stored("dir"), "/srv/x");
    EXPECT_EQ(stored("prisoten"), "<missing>") << "the marker is no default";
    EXPECT_EQ(current.value().interval, "3");
    EXPECT_EQ(current.value().startFolder, "/srv/x");
    EXPECT_EQ(current.value().width, 640);
}

// A group goes to the file in one write (the placement at every close): all of it, or,
// when the file cannot be written, none of it, with the first value named.
TEST_F(Current, AGroupIsStoredInOneGoOrNotAtAll) {
    CurrentSettings current;
    current.load();
    Settings value = current.value();
    value.maximised = false;
    value.left = -7;
    value.top = 8;
    value.height = 300;
    value.width = 400;
    current.save(value, Group::Placement);
    EXPECT_EQ(stored("windowstate") + ' ' + stored("left") + ' ' + stored("top") + ' ' +
                  stored("height") + ' ' + stored("width"),
              "0 -7 8 300 400");
    EXPECT_EQ(current.value().width, 400);

    const QString file = storeFile().fileName();
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));
    value.left = 1;
    value.width = 999;
    try {
        current.save(value, Group::Placement);
        ADD_FAILURE() << "no error";
    } catch (const orbelin::SettingsStoreError& e) {
        EXPECT_NE(std::string(e.what()).find("'windowstate'"), std::string::npos) << e.what();
    }
    ASSERT_TRUE(QDir(file).removeRecursively());
    EXPECT_EQ(current.value().left, -7) << "not taken";
    EXPECT_EQ(current.value().width, 400);
}

TEST_F(Current, AFailedWriteNamesTheValueAndKeepsWhatWasWritten) {
    CurrentSettings current;
    current.load();
    // The settings file's place taken by a folder: nothing can be written there.
    const QString file = storeFile().fileName();
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));
    Settings value = current.value();
    value.language = 3;
    try {
        current.saveValue(value, "jezik");
        ADD_FAILURE() << "no error";
    } catch (const orbelin::SettingsStoreError& e) {
        EXPECT_NE(std::string(e.what()).find("'jezik'"), std::string::npos) << e.what();
    }
    ASSERT_TRUE(QDir(file).removeRecursively());
    EXPECT_EQ(current.value().language, 1) << "not taken";
}

} // namespace
