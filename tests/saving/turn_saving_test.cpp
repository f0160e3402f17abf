// Saving a turn: JPEG turned by libjpeg-turbo against jpegtran byte for byte, EXIF
// orientations composed and rewritten, and a write that fails leaving the file as it was.
#include "saving/turn_saving.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace orbelin::saving;

namespace {

// A JPEG of a picture whose quarters differ, so that every turn gives other bytes.
QByteArray makeJpeg(int w, int h, int subsampling) {
    std::vector<unsigned char> rgb(std::size_t(w) * std::size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &rgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3];
            p[0] = (unsigned char)(x * 255 / w);
            p[1] = (unsigned char)(y * 255 / h);
            p[2] = (x < w / 2) == (y < h / 2) ? 200 : 30;
        }
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int result =
        tjCompress2(handle, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, subsampling, 85, 0);
    QByteArray bytes =
        result == 0 ? QByteArray(reinterpret_cast<char*>(out), qsizetype(size)) : QByteArray();
    tjFree(out);
    tjDestroy(handle);
    return bytes;
}

// An APP1 EXIF block holding only an orientation, little- or big-endian.
QByteArray exifSegment(int orientation, bool bigEndian) {
    QByteArray tiff =
        bigEndian ? QByteArray("MM\0*\0\0\0\x08", 8) : QByteArray("II*\0\x08\0\0\0", 8);
    const auto put16 = [&](unsigned v) {
        const char hi = char(v >> 8), lo = char(v & 0xFF);
        tiff.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    };
    const auto put32 = [&](unsigned v) {
        put16(bigEndian ? v >> 16 : v & 0xFFFF);
        put16(bigEndian ? v & 0xFFFF : v >> 16);
    };
    put16(1);      // one entry
    put16(0x0112); // orientation
    put16(3);      // SHORT
    put32(1);
    put16(unsigned(orientation));
    put16(0);
    put32(0); // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(payload.size()) + 2;
    return QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload;
}

// The JPEG with the EXIF block right after its start marker.
QByteArray withExif(const QByteArray& jpeg, int orientation, bool bigEndian = false) {
    return jpeg.left(2) + exifSegment(orientation, bigEndian) + jpeg.mid(2);
}

// The orientation a JPEG's EXIF block stores; 0 without one.
int storedOrientation(const QByteArray& jpeg) {
    const qsizetype at = jpeg.indexOf(QByteArray("Exif\0\0", 6));
    if (at < 0) return 0;
    const qsizetype tiff = at + 6;
    const bool big = jpeg[tiff] == 'M';
    const qsizetype value = tiff + 8 + 2 + 8;
    const auto b0 = uchar(jpeg[value]), b1 = uchar(jpeg[value + 1]);
    return big ? b0 << 8 | b1 : b1 << 8 | b0;
}

QSize jpegSize(const QByteArray& jpeg) {
    tjhandle handle = tjInitDecompress();
    int w = 0, h = 0, subsampling = 0, colours = 0;
    tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(jpeg.constData()),
                        static_cast<unsigned long>(jpeg.size()), &w, &h, &subsampling, &colours);
    tjDestroy(handle);
    return {w, h};
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool haveJpegtran() {
    return std::system("jpegtran -version >/dev/null 2>&1 </dev/null") == 0;
}

// jpegtran's output for the input with the arguments, every marker copied as we copy them.
QByteArray jpegtran(const QTemporaryDir& dir, const QByteArray& input, const QString& arguments) {
    const QString in = dir.filePath("in.jpg"), out = dir.filePath("out.jpg");
    QFile::remove(out);
    if (!writeAll(in, input)) return {};
    const QString command =
        "jpegtran -copy all " + arguments + " -outfile '" + out + "' '" + in + "'";
    if (std::system(command.toLocal8Bit().constData()) != 0) return {};
    return readAll(out);
}

QString rotation(int quarters) {
    return "-rotate " + QString::number(((quarters % 4) + 4) % 4 * 90);
}

class Saving : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
};

// ---- the orientations ----

TEST(Orientations, TurnsComposeWithTheStoredOrientation) {
    struct Case {
        int stored, quarters, shown;
    } const cases[] = {
        {1, 1, 6}, {1, 2, 3}, {1, 3, 8}, {1, -1, 8}, {1, 4, 1}, // upright pictures
        {6, 1, 3}, {6, 3, 1}, {8, 1, 1}, {3, 2, 1},             // turned ones
        {2, 1, 7}, {2, 2, 4}, {4, 1, 5}, {5, 1, 2},  {7, 1, 4}, // mirrored ones
        {0, 1, 6}, {9, 2, 3},                                   // none valid: as upright
    };
    for (const Case& c : cases)
        EXPECT_EQ(turnedOrientation(c.stored, c.quarters), c.shown)
            << c.stored << " turned " << c.quarters;
}

// ---- JPEG, without loss ----

TEST_F(Saving, WholeBlocksTurnAsJpegtranTurnsThem) {
    if (!haveJpegtran()) GTEST_SKIP() << "jpegtran (libjpeg-turbo-progs) is not installed";
    struct Case {
        const char* what;
        int w, h, subsampling;
    } const cases[] = {
        {"4:2:0", 64, 48, TJSAMP_420},
        {"4:2:2", 48, 40, TJSAMP_422},
        {"4:4:4", 40, 24, TJSAMP_444},
        {"grey", 24, 56, TJSAMP_GRAY},
    };
    for (const Case& c : cases) {
        const QByteArray jpeg = makeJpeg(c.w, c.h, c.subsampling);
        ASSERT_FALSE(jpeg.isEmpty()) << c.what;
        for (int quarters : {1, 2, 3, -1}) {
            SCOPED_TRACE(::testing::Message() << c.what << " turned " << quarters);
            const QByteArray expected = jpegtran(dir, jpeg, rotation(quarters));
            ASSERT_FALSE(expected.isEmpty());
            EXPECT_TRUE(turnJpeg(jpeg, quarters, PartialBlocks::Refuse) == expected);
        }
    }
}

// A picture shown turned by its EXIF orientation is turned from how it shows, and its
// orientation then says upright: the pixels are as jpegtran turns them for the sum of both.
TEST_F(Saving, TheStoredOrientationGoesIntoThePixels) {
    if (!haveJpegtran()) GTEST_SKIP() << "jpegtran (libjpeg-turbo-progs) is not installed";
    const QByteArray plain = makeJpeg(64, 32, TJSAMP_420);
    struct Case {
        int stored, quarters;
        const char* jpegtranArguments; // from the stored pixels to the turned picture
        bool bigEndian;
    } const cases[] = {
        {6, 1, "-rotate 180", false}, {6, 3, "", true},
        {8, 2, "-rotate 90", false},  {3, 1, "-rotate 270", true},
        {2, 1, "-transverse", false}, {5, 1, "-flip horizontal", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "stored " << c.stored << " turned " << c.quarters);
        const QByteArray jpeg = withExif(plain, c.stored, c.bigEndian);
        QByteArray expected = jpegtran(dir, jpeg, c.jpegtranArguments);
        ASSERT_FALSE(expected.isEmpty());
        ASSERT_EQ(storedOrientation(expected), c.stored);
        const QByteArray turned = turnJpeg(jpeg, c.quarters, PartialBlocks::Refuse);
        EXPECT_EQ(storedOrientation(turned), 1);
        // All but the orientation's value as jpegtran writes it.
        const qsizetype value = expected.indexOf(QByteArray("Exif\0\0", 6)) + 6 + 18;
        expected[value + (c.bigEndian ? 1 : 0)] = 1;
        expected[value + (c.bigEndian ? 0 : 1)] = 0;
        EXPECT_TRUE(turned == expected);
    }
}

// Sides that are not whole blocks: refused with the size trimming would give, or trimmed as
// jpegtran -trim trims.
TEST_F(Saving, PartialBlocksAreRefusedOrTrimmed) {
    if (!haveJpegtran()) GTEST_SKIP() << "jpegtran (libjpeg-turbo-progs) is not installed";
    const QByteArray jpeg = makeJpeg(50, 30, TJSAMP_420);
    for (int quarters : {1, 2, 3}) {
        SCOPED_TRACE(quarters);
        const QByteArray trimmed = jpegtran(dir, jpeg, "-trim " + rotation(quarters));
        ASSERT_FALSE(trimmed.isEmpty());
        try {
            turnJpeg(jpeg, quarters, PartialBlocks::Refuse);
            ADD_FAILURE() << "not refused";
        } catch (const PartialBlocksError& e) {
            EXPECT_EQ(e.trimmedSize, jpegSize(trimmed));
            EXPECT_NE(e.trimmedSize, QSize(quarters == 2 ? 50 : 30, quarters == 2 ? 30 : 50));
            EXPECT_NE(std::string(e.what()).find("not whole JPEG blocks"), std::string::npos);
        }
        EXPECT_TRUE(turnJpeg(jpeg, quarters, PartialBlocks::Trim) == trimmed);
    }
}

TEST_F(Saving, DataThatIsNoJpegIsRefused) {
    const QByteArray broken = makeJpeg(32, 32, TJSAMP_420).left(40);
    EXPECT_THROW(turnJpeg(broken, 1, PartialBlocks::Trim), TurnError);
    EXPECT_THROW(turnJpeg(QByteArray("\xFF\xD8\xFF", 3), 1, PartialBlocks::Trim), TurnError);
}

// ---- other formats: the stored orientation rewritten ----

// A TIFF of one 2 x 1 RGB strip with an orientation tag, by hand.
QByteArray tiffWithOrientation(int orientation) {
    QByteArray t("II*\0\x08\0\0\0", 8);
    const auto put16 = [&](unsigned v) { t.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto put32 = [&](unsigned v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    const auto entry = [&](unsigned tag, unsigned type, unsigned value) {
        put16(tag);
        put16(type);
        put32(1);
        if (type == 3) {
            put16(value);
            put16(0);
        } else {
            put32(value);
        }
    };
    const unsigned entries = 8, pixels = 8 + 2 + entries * 12 + 4;
    put16(entries);
    entry(256, 3, 2);      // width
    entry(257, 3, 1);      // height
    entry(262, 3, 2);      // RGB
    entry(273, 4, pixels); // strip offset
    entry(274, 3, unsigned(orientation));
    entry(277, 3, 3); // samples per pixel
    entry(278, 3, 1); // rows per strip
    entry(279, 4, 6); // strip bytes
    put32(0);
    t.append("\xFF\0\0\0\xFF\0", 6);
    return t;
}

TEST(StoredOrientation, ATiffsOrientationIsRewrittenInPlace) {
    const QByteArray tiff = tiffWithOrientation(6);
    const qsizetype value = tiff.indexOf(QByteArray("\x12\x01\x03\0", 4)) + 8;
    ASSERT_GT(value, 8);
    for (int quarters : {1, 2, 3}) {
        const QByteArray turned = turnStoredOrientation(tiff, quarters);
        ASSERT_EQ(turned.size(), tiff.size());
        EXPECT_EQ(int(uchar(turned[value])), turnedOrientation(6, quarters));
        // Nothing else changes.
        QByteArray same = turned;
        same[value] = tiff[value];
        EXPECT_TRUE(same == tiff);
    }
}

// A PNG chunk's check sum, bit by bit.
std::uint32_t pngCrc(const QByteArray& typeAndData) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (char byte : typeAndData) {
        c ^= uchar(byte);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

QByteArray big32(std::uint32_t v) {
    return QByteArray(1, char(v >> 24)) + char(v >> 16) + char(v >> 8) + char(v);
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& data) {
    return big32(std::uint32_t(data.size())) + type + data + big32(pngCrc(type + data));
}

// The TIFF structure of exifSegment, alone.
QByteArray exifTiff(int orientation, bool bigEndian) {
    return exifSegment(orientation, bigEndian).mid(4 + 6);
}

// A PNG's eXIf chunk and a WebP's EXIF chunk (with and without the JPEG's "Exif" prefix)
// have their orientation rewritten, the PNG chunk's check sum with it.
TEST(StoredOrientation, PngAndWebPChunksAreRewritten) {
    const QByteArray ihdr = pngChunk("IHDR", QByteArray("\0\0\0\1\0\0\0\1\x08\x02\0\0\0", 13));
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + ihdr +
                           pngChunk("eXIf", exifTiff(8, true)) + pngChunk("IEND", {});
    const auto webp = [](const QByteArray& exif) {
        const QByteArray chunk = "EXIF" + QByteArray(1, char(exif.size())) +
                                 QByteArray("\0\0\0", 3) + exif + QByteArray(exif.size() % 2, '\0');
        return "RIFF" + QByteArray(1, char(chunk.size() + 4)) + QByteArray("\0\0\0", 3) + "WEBP" +
               chunk;
    };
    struct Case {
        const char* what;
        QByteArray file;
        int stored;
    } const cases[] = {
        {"PNG", png, 8},
        {"WebP", webp(exifTiff(3, false)), 3},
        {"WebP with the Exif prefix", webp(QByteArray("Exif\0\0", 6) + exifTiff(6, true)), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray turned = turnStoredOrientation(c.file, 1);
        ASSERT_EQ(turned.size(), c.file.size());
        qsizetype differ = 0;
        for (qsizetype i = 0; i < turned.size(); ++i)
            differ += turned[i] != c.file[i];
        const int expected = turnedOrientation(c.stored, 1);
        EXPECT_TRUE(turned.contains(QByteArray("\x01\x12\0\x03\0\0\0\x01\0", 9) + char(expected)) ||
                    turned.contains(QByteArray("\x12\x01\x03\0\x01\0\0\0", 8) + char(expected)));
        if (c.file == png) {
            // The eXIf chunk's sum follows: only its value and the sum changed.
            const qsizetype at = ihdr.size() + 8;
            const qsizetype length = qsizetype(exifTiff(8, true).size());
            EXPECT_TRUE(turned.mid(at + 8 + length, 4) ==
                        big32(pngCrc(turned.mid(at + 4, 4 + length))));
            EXPECT_LE(differ, 1 + 4);
        } else {
            EXPECT_EQ(differ, 1);
        }
    }
}

TEST(StoredOrientation, AFileWithoutOneIsRefusedClearly) {
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    try {
        turnStoredOrientation(png, 1);
        ADD_FAILURE() << "not refused";
    } catch (const TurnError& e) {
        EXPECT_NE(std::string(e.what()).find("stores none"), std::string::npos);
    }
}

// ---- writing: beside the file, then over it ----

TEST_F(Saving, TheFileIsReplacedWhole) {
    const QString path = dir.filePath("photo.jpg");
    const QByteArray jpeg = makeJpeg(32, 32, TJSAMP_420);
    ASSERT_TRUE(writeAll(path, jpeg));
    saveTurn(path, 1, PartialBlocks::Refuse);
    EXPECT_TRUE(readAll(path) == turnJpeg(jpeg, 1, PartialBlocks::Refuse));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"photo.jpg"});
}

// A TIFF keeps the turn in its orientation; a PNG, whose orientation the viewer does not read
// back, is refused and kept as it was.
TEST_F(Saving, ATiffKeepsTheTurnAndAPngIsRefused) {
    const QString tiff = dir.filePath("scan.tif");
    ASSERT_TRUE(writeAll(tiff, tiffWithOrientation(6)));
    saveTurn(tiff, 1, PartialBlocks::Refuse);
    EXPECT_TRUE(readAll(tiff) == turnStoredOrientation(tiffWithOrientation(6), 1));

    const QString png = dir.filePath("drawing.png");
    const QByteArray bytes =
        QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("eXIf", exifTiff(1, false));
    ASSERT_TRUE(writeAll(png, bytes));
    try {
        saveTurn(png, 1, PartialBlocks::Refuse);
        ADD_FAILURE() << "not refused";
    } catch (const TurnError& e) {
        EXPECT_NE(std::string(e.what()).find("only into a JPEG file"), std::string::npos);
    }
    EXPECT_TRUE(readAll(png) == bytes);
}

// Runs saveTurn in a child process under the given limits: 0 when it raised TurnError,
// 1 when it did not raise, 2 for any other failure.
int saveInChild(const QString& path, bool asNobody, rlim_t fileSizeLimit) {
    const pid_t child = fork();
    if (child == 0) {
        if (asNobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
        if (fileSizeLimit > 0) {
            std::signal(SIGXFSZ, SIG_IGN); // the write fails instead of killing the writer
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        }
        try {
            saveTurn(path, 1, PartialBlocks::Refuse);
        } catch (const TurnError&) {
            _exit(0);
        } catch (...) {
            _exit(2);
        }
        _exit(1);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 2;
    return WEXITSTATUS(status);
}

TEST_F(Saving, AFailedWriteLeavesTheFileAsItWas) {
    const QByteArray jpeg = makeJpeg(256, 256, TJSAMP_444);
    ASSERT_GT(jpeg.size(), 4096);
    struct Case {
        const char* what;
        bool readOnlyFolder;
        rlim_t fileSizeLimit;
    } const cases[] = {
        {"a read-only folder", true, 0},
        {"a full disk: files may not grow past 1 kB", false, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString path = folder.filePath("photo.jpg");
        ASSERT_TRUE(writeAll(path, jpeg));
        // Readable by the user the child becomes when the tests run as root.
        chmod(QFile::encodeName(path).constData(), 0644);
        chmod(QFile::encodeName(folder.path()).constData(), c.readOnlyFolder ? 0555 : 0777);
        EXPECT_EQ(saveInChild(path, c.readOnlyFolder, c.fileSizeLimit), 0);
        chmod(QFile::encodeName(folder.path()).constData(), 0700);
        EXPECT_TRUE(readAll(path) == jpeg);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"photo.jpg"})
            << "nothing left beside it";
    }
}

} // namespace
