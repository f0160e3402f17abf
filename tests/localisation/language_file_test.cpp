// Language files: the code page, line ends, the key look-up rules, the filter text and the
// five files that ship with the program.
#include "localisation/language_file.h"
#include "localisation/languages.h"
#include "localisation/status_words.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orbelin::localisation;

namespace {

// These tests follow a language file through its stages: bytes decoded from Windows-1250, text
// split into lines, values looked up by key, and the filter text and status words built from those
// values. The first tests use literal line lists or files in a temporary folder. The last ones
// read the files in the source tree's lang folder and run them through the same decoding,
// splitting and look-up. Texts beyond ASCII go through u(), so the literals must stay UTF-8 for a
// comparison to hold.
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

TEST(Windows1250, DecodesTheLettersOfTheFiveLanguages) {
    struct Case {
        // Unsigned, because a value such as 0xE8 in braces would be a narrowing error for a signed
        // char. The cast to char comes only when the byte array is made.
        unsigned char byte;
        const char* utf8;
    } const cases[] = {
        // 0x81 is undefined in the code page: kept as the control character of that value.
        {0x41, "A"}, {0xE8, "č"}, {0xC8, "Č"},      {0x9A, "š"},      {0x8A, "Š"},
        {0x9E, "ž"}, {0x8E, "Ž"}, {0xF4, "ô"},      {0xBE, "ľ"},      {0x9D, "ť"},
        {0xF2, "ň"}, {0xE4, "ä"}, {0xF6, "ö"},      {0xFC, "ü"},      {0xDF, "ß"},
        {0xDC, "Ü"}, {0x80, "€"}, {0xA0, "\u00A0"}, {0x81, "\u0081"},
    };
    // Each byte is decoded alone, so a failure points at one table entry. The message casts the
    // byte to int, as a stream would print an unsigned char as a character.
    for (const Case& c : cases)
        EXPECT_EQ(decodeWindows1250(QByteArray(1, char(c.byte))), u(c.utf8))
            << "byte 0x" << std::hex << int(c.byte);
}

TEST(Windows1250, EveryByteSurvivesARoundTrip) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = decodeWindows1250(all);
    // One character per byte: nothing is dropped and nothing grows to two characters, 0x00 and the
    // undefined bytes included.
    ASSERT_EQ(text.size(), 256);
    // Getting all 256 bytes back also shows that no two of them decode to the same character. If
    // 0x81 became "?", it would come back as 0x3F.
    EXPECT_EQ(encodeWindows1250(text), all);
    // The other direction can lose text: a character the code page lacks becomes one "?" and
    // cannot be recovered.
    EXPECT_EQ(encodeWindows1250(u("日")), QByteArray("?"));
}

TEST(LanguageFileLines, EveryLineEndCounts) {
    struct Case {
        const char* text;
        // A line end closes a line and does not open a new one: "a\r\nb\r\n" is two lines, with no
        // empty third. That is why "\r\n" alone gives one empty line, while the empty text gives
        // none.
        QStringList lines;
    } const cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}}, // LF then a lone CR: two line ends
        {"", {}},
        {"\r\n", {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitLines(QString::fromLatin1(c.text)), c.lines) << "text " << c.text;
}

TEST(LanguageFileLookUp, FirstLineWinsCaseIgnoredNothingTrimmed) {
    // The order matters: "vredu" stands before "Vredu", which is the same key once case is
    // ignored, so the first value must answer for each spelling. The key ends at the first equals
    // sign, so "nast1=a=b=c" has the value "a=b=c", and "=no key" has an empty key.
    const LanguageFile file(QStringList{
        "Orbelin - a heading without an equals sign",
        u("30=Si prepričan, da želiš izbrisati datoteko "),
        "meni4 =key with a space",
        "vredu=first OK",
        "Vredu=second OK",
        "nast1=a=b=c",
        "lead=  two leading, one trailing ",
        "empty=",
        "=no key",
        u("ČRKE=upper-case Slovene key"),
    });
    // An empty result has three causes here: the key is missing, its value is empty, or its line
    // has no equals sign. A caller cannot tell them apart from value() alone. The "črke" case
    // needs case folding that reaches beyond ASCII.
    struct Case {
        const char* key;
        QString value;
    } const cases[] = {
        {"30", u("Si prepričan, da želiš izbrisati datoteko ")}, // the trailing space stays
        {"meni4", ""},                                           // "meni4 " is another key
        {"meni4 ", "key with a space"},
        {"vredu", "first OK"},
        {"Vredu", "first OK"},
        {"VREDU", "first OK"},
        {"nast1", "a=b=c"},
        {"lead", "  two leading, one trailing "},
        {"empty", ""},
        {"", "no key"},
        {"missing", ""},
        {"Orbelin - a heading without an equals sign", ""},
        {"črke", "upper-case Slovene key"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(file.value(u(c.key)), c.value) << "key " << c.key;
}

TEST(LanguageFileLoad, ReadsWindows1250WithAnyLineEnds) {
    QTemporaryDir dir;
    // In the text written below, the hex escape for ž ends at the "i", which is no hex digit. A
    // letter from a to f in that place would be read as part of the escape.
    QFile f(dir.filePath("x.jez"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // "Osveži" is 0x9E for ž; the lines end in CR LF, LF and CR.
    f.write("Osvezi1=Osve\x9Ei seznam\r\nmeni1=Fit\nmeni2=Show\rmeni3=Set");
    // Closed before the load, so that the buffered bytes are on disk when the file is opened again
    // by name.
    f.close();
    const auto file = LanguageFile::load(f.fileName());
    ASSERT_TRUE(file);
    // Three line ends give four lines, since the last line counts without an end of its own.
    EXPECT_EQ(file->lines().size(), 4);
    EXPECT_EQ(file->value("osvezi1"), u("Osveži seznam"));
    EXPECT_EQ(file->value("meni3"), "Set");
}

TEST(LanguageFileLoad, AVeryLongLineIsOneEntry) {
    QTemporaryDir dir;
    QFile f(dir.filePath("long.jez"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 2 MiB in one value: a reader with a fixed line buffer would cut it into pieces. Key 11 after
    // it shows that the end of the long line is still found. The whole file must stay within
    // kMaxLanguageFileBytes, or the load would give nothing.
    const QByteArray value(2 * 1024 * 1024, 'x');
    f.write("10=" + value + "\r\n11=after");
    f.close();
    const auto file = LanguageFile::load(f.fileName());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->value("10").size(), value.size());
    EXPECT_EQ(file->value("11"), "after");
}

TEST(LanguageFileLoad, WhatCannotBeReadGivesNothing) {
    QTemporaryDir dir;
    EXPECT_FALSE(LanguageFile::load(dir.filePath("missing.jez"))) << "a missing file";
    EXPECT_FALSE(LanguageFile::load(dir.path() + "/")) << "the folder itself (no file name)";
    QFile big(dir.filePath("big.jez"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Resizing sets the length without writing the content. One byte over the limit is the
    // smallest size that must be refused.
    ASSERT_TRUE(big.resize(kMaxLanguageFileBytes + 1));
    big.close();
    EXPECT_FALSE(LanguageFile::load(big.fileName())) << "a file beyond the size limit";
    QFile empty(dir.filePath("empty.jez"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    const auto file = LanguageFile::load(empty.fileName());
    // An empty file differs from a failed load: the result holds a LanguageFile with no lines. The
    // assertion must come before file is dereferenced.
    ASSERT_TRUE(file) << "an empty file is a file";
    EXPECT_TRUE(file->lines().isEmpty());
}

TEST(LanguageTable, IndexesNamesAndFiles) {
    // The position in these two arrays is the language's index, and both look-ups must agree on
    // it: index 2 is deutsch.jez and germanAction. Moving an entry in the table changes what an
    // index means.
    const char* files[] = {"slovene.jez", "english.jez", "deutsch.jez", "slovaski.jez",
                           "slovak.jez"};
    const char* items[] = {"sloveneAction", "englishAction", "germanAction", "slovakAction",
                           "sloveneDialectAction"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(languageFileName(i), files[i]);
        EXPECT_STREQ(languages()[std::size_t(i)].objectName, items[i]);
    }
    // One step outside the table at either end, -1 and 5, gives an empty name instead of a read
    // out of range.
    EXPECT_EQ(languageFileName(-1), "");
    EXPECT_EQ(languageFileName(5), "");
    EXPECT_EQ(kLanguageNotFound, "      Jezika ne najdem! / Language files not found!      ");
}

TEST(Filter, BuiltFromTwentyToTwentySixWithFixedMasks) {
    // Keys 20 to 26 supply only the names. No key for PNG or the later formats is given, so those
    // entries take their English names, the same as laterFilter(nullptr).
    const LanguageFile english(QStringList{"20=All pictures", "21=JPEG", "22=BMP", "23=GIF",
                                           "24=Icons", "25=PCX", "26=All"});
    // The filter is a row of name and mask pairs parted by "|". The later entries stand between
    // PCX and the closing entry for all files, and the first name is not followed by its mask in
    // brackets.
    EXPECT_EQ(buildFilter(english), "All pictures|" + allPicturesMask() +
                                        "|JPEG (*.jpg)|*.jpg|BMP (*.bmp)|*.bmp|"
                                        "GIF (*.gif)|*.gif|Icons (*.ico)|*.ico|PCX (*.pcx)|*.pcx" +
                                        laterFilter(nullptr) + "|All (*.*)|*.*");
    // Without any keys the names are empty but each mask stays, so the entries keep their number
    // and order whatever the language file holds.
    EXPECT_EQ(buildFilter(LanguageFile()), "|" + allPicturesMask() +
                                               "| (*.jpg)|*.jpg| (*.bmp)|*.bmp| (*.gif)|*.gif|"
                                               " (*.ico)|*.ico| (*.pcx)|*.pcx" +
                                               laterFilter(nullptr) + "| (*.*)|*.*");
    // The later entries, in English where a file lacks their keys.
    EXPECT_EQ(allPicturesMask(), "*.jpg;*.bmp;*.ico;*.pcx;*.gif;*.png;*.webp;*.tif;*.tiff;*.tga;*."
                                 "svg;*.svgz;*.avif;*.heic;*.heif;*.jxl");
    // The text begins with "|" and does not end with one, so it can be put straight between two
    // entries.
    EXPECT_EQ(laterFilter(nullptr),
              "|PNG files (*.png)|*.png|WebP files (*.webp)|*.webp|TIFF files (*.tif;*.tiff)|"
              "*.tif;*.tiff|TGA files (*.tga)|*.tga|SVG drawings (*.svg;*.svgz)|*.svg;*.svgz|"
              "AVIF files (*.avif)|*.avif|HEIC files (*.heic;*.heif)|*.heic;*.heif|"
              "JPEG XL files (*.jxl)|*.jxl");
}

TEST(CaptionKeys, InTheOrderTheyAreApplied) {
    // This is a sequence and not a set: meni1, meni2 and meni3 stand in it twice, and vredu in two
    // spellings. Comparing the joined text checks the order and the repeats together.
    EXPECT_EQ(captionKeys().join(','),
              "meni1,meni2,meni3,meni4,meni5,Oprogramu1,Izhod1,Jezik,Tiskaj,Osvezi1,Vredu,"
              "meni2,radio0,radio1,radio2,radio3,nast1,nast2,meni1,dir1,meni3,vredu,nast3,nast4");
    EXPECT_EQ(messageKeys().join(','), "10,11,30,31,32,33,34");
}

TEST(StatusWords, EnglishUnlessTheFileGivesAWordFitForUse) {
    // One object takes all the files in turn, so each case also shows that takeFrom() works on an
    // object that already holds words from another file.
    StatusWords words;
    EXPECT_EQ(words.text(StatusWord::Bits), "%1-bit");
    EXPECT_EQ(words.text(StatusWord::TruncatedRows), "truncated: %1 of %2 rows");
    // One key for each word, as the enum value is used as the index into keys().
    EXPECT_EQ(StatusWords::keys().size(), kStatusWordCount);
    // A word from the file is used only if it is not empty and still has the placeholders of the
    // English one. "nur %1 Zeilen" lacks %2 and is refused, while "%2 Zeilen, %1 gelesen" has both
    // and may swap them.
    struct Case {
        const char* line;
        StatusWord word;
        const char* text;
    } const cases[] = {
        {"status.vector=Vektor", StatusWord::Vector, "Vektor"},
        {"STATUS.EMPTYFILE=Datei ist leer", StatusWord::EmptyFile, "Datei ist leer"},
        {"status.notFound=", StatusWord::NotFound, "not found"},   // empty: the default
        {"status.frames=Bilder", StatusWord::Frames, "%1 frames"}, // lost its number
        {"status.truncatedRows=nur %1 Zeilen", StatusWord::TruncatedRows,
         "truncated: %1 of %2 rows"},
        {"status.truncatedRows=%2 Zeilen, %1 gelesen", StatusWord::TruncatedRows,
         "%2 Zeilen, %1 gelesen"},
        {"status.decimalMark=,", StatusWord::DecimalMark, ","},
    };
    for (const Case& c : cases) {
        words.takeFrom(LanguageFile(QStringList{"10=x", u(c.line)}));
        EXPECT_EQ(words.text(c.word), u(c.text)) << c.line;
    }
    // A file without the words brings back the English ones, not the last file's.
    words.takeFrom(LanguageFile(QStringList{"status.vector=Vektor"}));
    words.takeFrom(LanguageFile(QStringList{"10=x"}));
    EXPECT_EQ(words.text(StatusWord::Vector), "vector");
}

// ---- the five files that ship with the program ----

QByteArray shippedBytes(const char* name) {
    QFile f(QStringLiteral(ORBELIN_SOURCE_DIR "/lang/") + name);
    // A file that cannot be opened gives an empty array, the same as a file with no content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ShippedFiles, CrLfWindows1250AndEveryKeyWithAText) {
    // Gathers the keys from the lists the program itself offers, plus 20 to 26 for the filter. A
    // key added to one of those lists is then required in each shipped file without a change here.
    QStringList keys = messageKeys();
    for (int k = 20; k <= 26; ++k)
        keys << QString::number(k);
    for (const FilterEntry& e : laterFilterEntries())
        keys << QString::fromLatin1(e.key);
    keys << captionKeys() << StatusWords::keys();
    for (const Language& language : languages()) {
        SCOPED_TRACE(language.file);
        const QByteArray bytes = shippedBytes(language.file);
        // Without this check an empty array would pass the two counts below, as 0 equals 0.
        ASSERT_FALSE(bytes.isEmpty());
        // Equal counts mean that no LF stands alone: "a\r\nb\n" has two LFs but one CR LF. The
        // next check does the same for a lone CR.
        EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n")) << "every line ends in CR LF";
        EXPECT_EQ(bytes.count('\r'), bytes.count("\r\n"));
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        const LanguageFile file(splitLines(decodeWindows1250(bytes)));
        // A letter the code page lacks would have become "?"; questions end their line.
        for (const QString& line : file.lines())
            EXPECT_TRUE(line.indexOf('?') < 0 || line.indexOf('?') == line.size() - 1)
                << qPrintable(line);
        // value() is empty for a missing key as well as for a blank text, so one check covers
        // both.
        for (const QString& key : keys)
            EXPECT_FALSE(file.value(key).isEmpty()) << "key " << qPrintable(key);
        const QString delete_ = file.value("30");
        EXPECT_TRUE(delete_.endsWith(' ')) << "the path must stand apart from the question";
        // The look-up takes the first line with a key, so a second one would be ignored without a
        // sign. Keys are put in lower case and cut at the first equals sign to match the look-up.
        QSet<QString> seen;
        for (const QString& line : file.lines()) {
            const qsizetype eq = line.indexOf('=');
            if (eq < 0) continue;
            const QString key = line.left(eq).toLower();
            EXPECT_FALSE(seen.contains(key)) << "key twice: " << qPrintable(key);
            seen.insert(key);
        }
    }
}

TEST(ShippedFiles, SloveneHoldsTheBuiltInTexts) {
    // The comparison is exact, so the double space in "dir1" and the trailing space in "30" are
    // part of the text. Changing slovene.jez means changing this table too.
    const LanguageFile file(splitLines(decodeWindows1250(shippedBytes("slovene.jez"))));
    struct Case {
        const char* key;
        const char* text;
    } const cases[] = {
        {"10", "Tega formata pa ne poznam!!"},
        {"11", "Izhod iz programa?"},
        {"30", "Si prepričan, da želiš izbrisati datoteko "},
        {"31", "Brisanje"},
        {"32", "Direktorij"},
        {"33", "ne obstaja!"},
        {"34", "Prislo je do napake pri brisanju!"},
        {"meni1", "Stisni v okno"},
        {"meni2", "Slideshow"},
        {"meni3", "Nastavitve..."},
        {"meni4", "Zoomiraj"},
        {"meni5", "Odzoomiraj"},
        {"Oprogramu1", "O programu..."},
        {"Izhod1", "Izhod..."},
        {"Jezik", "Jezik/Language"},
        {"Tiskaj", "Natisni..."},
        {"Osvezi1", "Osveži seznam"},
        {"Vredu", "OK"},
        {"radio0", "Slike prikazuj"},
        {"radio1", "Naprej"},
        {"radio2", "Nazaj"},
        {"radio3", "Naključno"},
        {"nast1", "Zamenjaj sliko vsakih"},
        {"nast2", "sekund."},
        {"dir1", "Vedno zaženi v  istem direktoriju:"},
        {"nast3", "Shrani nastavitve"},
        {"nast4", "Naloži prvotne"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(file.value(c.key), u(c.text)) << "key " << c.key;
    // Here the later entries have Slovene names, so the file's own keys replace the English ones
    // while the masks stay as they were.
    EXPECT_EQ(buildFilter(file),
              "Vse slike|" + allPicturesMask() +
                  "|JPEGi (*.jpg)|*.jpg|BMPji (*.bmp)|*.bmp|"
                  "GIFi (*.gif)|*.gif|Ikone (*.ico)|*.ico|PCXi (*.pcx)|*.pcx"
                  "|PNGji (*.png)|*.png|WebPji (*.webp)|*.webp|TIFFi (*.tif;*.tiff)|*.tif;*.tiff|"
                  "TGAji (*.tga)|*.tga|SVGji (*.svg;*.svgz)|*.svg;*.svgz|AVIFi (*.avif)|*.avif|"
                  "HEICi (*.heic;*.heif)|*.heic;*.heif|JPEG XLi (*.jxl)|*.jxl"
                  "|Vse (*.*)|*.*");
}

TEST(ShippedFiles, EveryStatusWordFitForUse) {
    for (const Language& language : languages()) {
        SCOPED_TRACE(language.file);
        const LanguageFile file(splitLines(decodeWindows1250(shippedBytes(language.file))));
        StatusWords words;
        words.takeFrom(file);
        for (int i = 0; i < kStatusWordCount; ++i) {
            const QString key = StatusWords::keys()[i];
            // Equality shows that the word was accepted: had it lost a placeholder, text() would
            // give the English default and differ from the file's value.
            EXPECT_EQ(words.text(StatusWord(i)), file.value(key)) << "key " << qPrintable(key);
            // Only English may say it in the built-in words.
            if (QString::fromLatin1(language.file) != "english.jez" &&
                StatusWord(i) != StatusWord::DecimalMark) {
                // A word left in English fails here. The decimal mark is exempt, as a language may
                // rightly share it.
                EXPECT_NE(file.value(key), StatusWords::builtIn(StatusWord(i)))
                    << "key " << qPrintable(key);
            }
        }
    }
    const LanguageFile german(splitLines(decodeWindows1250(shippedBytes("deutsch.jez"))));
    EXPECT_EQ(german.value("status.deleted"), u("%1 (gelöscht)"));
    EXPECT_EQ(german.value("status.decimalMark"), ",");
}

} // namespace
