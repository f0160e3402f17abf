// File names as bytes carried in a QString: the decoding against Qt's own UTF-8 decoder, the
// exact way back to bytes, and the file system reached by those bytes.
#include "core/file_path.h"

#include "support/byte_names.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orbelin;

namespace {

// Takes unsigned values because a braced list of plain char would reject constants above 0x7F as
// narrowing where char is signed.
QByteArray bytesOf(std::initializer_list<unsigned char> list) {
    QByteArray bytes;
    for (const unsigned char b : list)
        bytes += char(b);
    return bytes;
}

// The UTF-16 units, for readable failures.
std::string units(const QString& s) {
    std::string out;
    for (const QChar c : s) {
        // Four hex digits, a blank and the terminating zero take six bytes, so a 16-bit unit fits.
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X ", unsigned(c.unicode()));
        out += hex;
    }
    return out;
}

// Appends unit by unit, so a lone surrogate such as 0xDCE9 goes in unchanged; no valid UTF-8
// literal could produce it.
QString fromUnits(std::initializer_list<char16_t> list) {
    QString s;
    for (const char16_t c : list)
        s.append(QChar(c));
    return s;
}

TEST(FilePath, InvalidBytesAreCarriedAsLoneSurrogatesAndComeBackExactly) {
    // A byte outside any valid UTF-8 sequence becomes the unit 0xDC00 plus the byte, so E9 gives
    // DCE9. Valid UTF-8 never yields a low surrogate without a high one before it, which lets the
    // way back tell such bytes from real text. A bad sequence is carried byte by byte: E0 80 AF
    // gives three units. A leading byte-order mark stays as FEFF, or its three bytes would be
    // lost.
    const struct {
        const char* what;
        QByteArray bytes;
        QString path;
    } cases[] = {
        {"ASCII", "a/b.jpg", "a/b.jpg"},
        {"valid UTF-8 of 2, 3 and 4 bytes", "\xC4\x8D\xE2\x82\xAC\xF0\x9F\x98\x80",
         QString::fromUtf8("\xC4\x8D\xE2\x82\xAC\xF0\x9F\x98\x80")},
        {"Latin-1", "caf\xE9.jpg", fromUnits({'c', 'a', 'f', 0xDCE9, '.', 'j', 'p', 'g'})},
        {"a cut sequence and a lone continuation", "\xE9\x80.", fromUnits({0xDCE9, 0xDC80, '.'})},
        {"overlong", "\xC0\xAF", fromUnits({0xDCC0, 0xDCAF})},
        {"overlong of three bytes", "\xE0\x80\xAF", fromUnits({0xDCE0, 0xDC80, 0xDCAF})},
        {"an encoded surrogate", "\xED\xA0\x80", fromUnits({0xDCED, 0xDCA0, 0xDC80})},
        {"above U+10FFFF", "\xF4\x90\x80\x80", fromUnits({0xDCF4, 0xDC90, 0xDC80, 0xDC80})},
        {"bytes no sequence starts with", "\xF8\xFF", fromUnits({0xDCF8, 0xDCFF})},
        {"a cut sequence at the end", "x\xF0\x9F\x98", fromUnits({'x', 0xDCF0, 0xDC9F, 0xDC98})},
        {"a leading byte-order mark", "\xEF\xBB\xBFx", fromUnits({0xFEFF, 'x'})},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        const QString path = filePathFromBytes(c.bytes);
        EXPECT_EQ(units(path), units(c.path)) << c.what;
        EXPECT_EQ(filePathBytes(path), c.bytes) << c.what;
    }
}

TEST(FilePath, EveryShortNameRoundTripsAndValidUtf8DecodesAsQtDecodesIt) {
    // Every name of one or two bytes, and three and four bytes from every leading byte
    // with the following bytes drawn from the edges of the continuation range.
    const unsigned char edges[] = {0x00, 0x2E, 0x7F, 0x80, 0x8F, 0x90,
                                   0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
    std::vector<QByteArray> names;
    // Starts at 1 because a zero byte ends a file name and cannot be part of one.
    for (int a = 1; a < 256; ++a) {
        names.push_back(QByteArray(1, char(a)));
        for (int b = 1; b < 256; ++b)
            names.push_back(
                bytesOf({static_cast<unsigned char>(a), static_cast<unsigned char>(b)}));
        // Bytes below 0xC0 are ASCII or continuation bytes and start no longer sequence, so their
        // names of one and two bytes are enough.
        if (a < 0xC0) continue;
        for (const unsigned char b : edges)
            for (const unsigned char c : edges) {
                if (b == 0 || c == 0) continue;
                names.push_back(bytesOf({static_cast<unsigned char>(a), b, c}));
                for (const unsigned char d : edges)
                    if (d != 0) names.push_back(bytesOf({static_cast<unsigned char>(a), b, c, d}));
            }
    }
    int valid = 0;
    for (const QByteArray& bytes : names) {
        const QString path = filePathFromBytes(bytes);
        ASSERT_EQ(filePathBytes(path), bytes) << bytes.toHex().constData();
        const QString qt = QString::fromUtf8(bytes);
        // Qt puts U+FFFD for invalid input and drops a leading byte-order mark, so these names
        // have only the round trip to pass. The true encoding of U+FFFD, EF BF BD, is not among
        // the names, since BD is not one of the edges; a replacement character here therefore
        // means invalid bytes.
        if (qt.contains(QChar::ReplacementCharacter) || bytes.startsWith("\xEF\xBB\xBF")) continue;
        ++valid;
        ASSERT_EQ(units(path), units(qt)) << bytes.toHex().constData();
        ASSERT_EQ(path, QFile::decodeName(bytes)) << bytes.toHex().constData();
        ASSERT_EQ(displayFilePath(path), path) << bytes.toHex().constData();
    }
    // Shows that the filter above did not skip nearly everything: the ASCII pairs alone are 127 *
    // 127 = 16129 names.
    EXPECT_GT(valid, 2000);
}

// The shown form is for reading only: E9 and FF both become U+FFFD, so the bytes cannot be
// recovered from it.
TEST(FilePath, ShownWithAReplacementCharacterPerByte) {
    const QString path = filePathFromBytes("/tmp/caf\xE9\xFF.jpg");
    EXPECT_EQ(displayFilePath(path), QString::fromUtf8("/tmp/caf\uFFFD\uFFFD.jpg"));
    // Pairs stay; a surrogate alone that no byte made shows the same way.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    EXPECT_EQ(displayFilePath(emoji), emoji);
    EXPECT_EQ(displayFilePath(fromUnits({'a', 0xD800, 'b'})), QString::fromUtf8("a\uFFFDb"));
    // D800 lies outside the units that carry bytes, so there is no byte to restore and the result
    // has to match Qt's own encoding.
    EXPECT_EQ(filePathBytes(fromUnits({'a', 0xD800, 'b'})),
              QFile::encodeName(fromUnits({'a', 0xD800, 'b'})));
}

TEST(FilePath, DroppedAddressesGiveTheirBytes) {
    // The percent escapes have to be undone to bytes, not to text: %E9 alone is not valid UTF-8
    // but still names a file. In the third case fromLocalFile escapes the percent sign, and a
    // single one must come back.
    const struct {
        const char* what;
        QUrl url;
        QByteArray bytes; // of the path; empty: no local path
    } cases[] = {
        {"Latin-1 name", QUrl::fromEncoded("file:///tmp/caf%E9.jpg"), "/tmp/caf\xE9.jpg"},
        {"UTF-8 name with a blank", QUrl::fromEncoded("file:///tmp/%C4%8D%20a.jpg"),
         "/tmp/\xC4\x8D a.jpg"},
        {"percent sign", QUrl::fromLocalFile("/tmp/50%.jpg"), "/tmp/50%.jpg"},
        {"web address", QUrl("https://example.com/photo.jpg"), ""},
    };
    for (const auto& c : cases) {
        const QString path = localFilePath(c.url);
        EXPECT_EQ(filePathBytes(path), c.bytes) << c.what;
        // toLocalFile decodes the path as UTF-8, so it can serve as a reference only where the
        // bytes are valid.
        if (!c.bytes.isEmpty() && c.bytes.isValidUtf8()) {
            EXPECT_EQ(path, c.url.toLocalFile()) << c.what;
        }
    }
}

// Gives each test its own temporary folder and fills it through system calls, so the bytes of a
// name reach the disk without passing through the functions under test.
class FilePathOnDisk : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Runs before the members are destroyed, so dir and its folder still exist when clearFolder
    // gets the path.
    void TearDown() override { orbelin::testing::clearFolder(dir.path()); }
    // Joins bytes to bytes; a name that went through QString's UTF-8 decoder would lose its E9.
    QByteArray at(const QByteArray& name) const {
        return QFile::encodeName(dir.path()) + '/' + name;
    }
    void makeFile(const QByteArray& name, const QByteArray& content) {
        // O_EXCL makes a second file under an existing name fail, so two names that the file
        // system takes for one are noticed here.
        const int fd = ::open(at(name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << at(name).constData();
        ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
        ::close(fd);
    }
    QTemporaryDir dir;
};

TEST_F(FilePathOnDisk, OpensAndChecksFilesByTheirBytes) {
    // The same visible name in two encodings makes two files; their different contents show which
    // one was really opened.
    makeFile("caf\xE9.jpg", "latin");
    makeFile("caf\xC3\xA9.jpg", "utf-8");
    ASSERT_EQ(::mkdir(at("dossier \xE9t\xE9").constData(), 0700), 0);
    makeFile("dossier \xE9t\xE9/inside", "deep");
    // A plain blocking open of a pipe for reading waits until a writer comes, and none does here,
    // so openForReading must refuse it without waiting.
    ASSERT_EQ(::mkfifo(at("pipe.jpg").constData(), 0600), 0);
    ASSERT_EQ(::symlink(at("caf\xE9.jpg").constData(), at("link.jpg").constData()), 0);
    const struct {
        const char* what;
        QByteArray name;
        bool file;
        bool folder;
        QByteArray content; // when it opens
    } cases[] = {
        {"Latin-1 name", "caf\xE9.jpg", true, false, "latin"},
        {"the same in UTF-8, another file", "caf\xC3\xA9.jpg", true, false, "utf-8"},
        {"in a folder of a Latin-1 name", "dossier \xE9t\xE9/inside", true, false, "deep"},
        {"link to a file", "link.jpg", true, false, "latin"},
        {"folder of a Latin-1 name", "dossier \xE9t\xE9", false, true, ""},
        {"pipe", "pipe.jpg", false, false, ""},
        {"missing", "caf\xE8.jpg", false, false, ""},
    };
    for (const auto& c : cases) {
        const QString path = filePathFromBytes(at(c.name));
        // Links are followed, so link.jpg counts as a regular file and reads as its target, while
        // the folder, the pipe and the missing name do not open.
        EXPECT_EQ(isRegularFile(path), c.file) << c.what;
        EXPECT_EQ(isEnterableFolder(path), c.folder) << c.what;
        QFile f;
        EXPECT_EQ(openForReading(f, path), c.file) << c.what;
        if (c.file) {
            EXPECT_EQ(f.readAll(), c.content) << c.what;
        }
    }
    // A null path must be refused by all three functions.
    QFile none;
    EXPECT_FALSE(openForReading(none, QString()));
    EXPECT_FALSE(isRegularFile(QString()));
    EXPECT_FALSE(isEnterableFolder(QString()));
}

TEST_F(FilePathOnDisk, TheOpenedFileOwnsItsDescriptor) {
    makeFile("a", "x");
    int fd = -1;
    {
        // The inner scope destroys f, leaving only the bare descriptor number in fd.
        QFile f;
        ASSERT_TRUE(openForReading(f, QDir(dir.path()).filePath("a")));
        fd = f.handle();
        ASSERT_GE(fd, 0);
    }
    // F_GETFD gives -1 for a number that is not open. Nothing may open another file before this
    // check, as the system could hand out the same number again.
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "closed with the file";
}

} // namespace
