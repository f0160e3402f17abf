// The file list over real folders: which entries it lists and in what order (against a plain
// QDir reading kept here as the oracle), and that a refresh which keeps an unchanged folder's
// entries still sees every change.
#include "widgets/file_panel.h"

#include "core/file_path.h"
#include "support/byte_names.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace orbelin;

namespace {

// The file list as it was first written: QDir with name filters, then sorted: in natural order,
// case-insensitive, by the locale.
// Hidden names are listed only by a mask that names them, a pattern that begins with ".".
// Names that are not UTF-8, which QDir cannot read, are given in `unreadable` and matched as
// they are shown.
QStringList oracle(const QString& folder, const QString& mask, const QStringList& unreadable = {}) {
    QStringList filters;
    QStringList hiddenFilters;
    for (const QString& m : mask.split(';', Qt::SkipEmptyParts)) {
        filters << (m.trimmed() == QLatin1String("*.*") ? QStringLiteral("*") : m.trimmed());
        if (filters.last().startsWith('.')) hiddenFilters << filters.last();
    }
    QDir dir(folder);
    dir.setNameFilters(filters);
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    names.removeIf([&](const QString& name) {
        return name.startsWith('.') && !QDir::match(hiddenFilters, name);
    });
    for (const QString& name : unreadable)
        if (filters.isEmpty() || QDir::match(filters, displayFilePath(name))) names << name;
    // In natural order by the locale (English for the C locale, which has none), case aside;
    // names it finds equal by their characters.
    QCollator collator(QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale());
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        const int c = collator.compare(a, b);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

// The rows, one name per line, for readable failures.
std::string rows(const FileList& list) {
    QStringList names;
    for (int i = 0; i < list.count(); ++i)
        names << list.item(i)->text();
    return names.join('\n').toStdString();
}
// The names as the list shows them.
std::string lines(const QStringList& names) {
    QStringList shown;
    for (const QString& name : names)
        shown << displayFilePath(name);
    return shown.join('\n').toStdString();
}

std::int64_t stampOf(const QString& path) {
    struct stat st;
    if (stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    const auto ns = [](const timespec& t) {
        return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    return std::max(ns(st.st_mtim), ns(st.st_ctim));
}

class FileListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir(root.path()).mkdir("f"));
        folder = root.filePath("f");
    }
    // Names that are not UTF-8 are beyond QTemporaryDir.
    void TearDown() override { orbelin::testing::clearFolder(root.path()); }

    QString path(const QString& name) const { return QDir(folder).filePath(name); }
    static QString numbered(const char* head, int n, int digits, const char* extension) {
        return QStringLiteral("%1%2.%3")
            .arg(QLatin1String(head))
            .arg(n, digits, 10, QChar('0'))
            .arg(QLatin1String(extension));
    }
    void rename(const QString& from, const QString& to) const {
        ASSERT_TRUE(QFile::rename(path(from), path(to))) << qPrintable(from);
    }
    void touch(const QString& name) const {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(name);
    }

    // The file list relies on a folder's stamp only once it is older than the file system's
    // timestamp granularity. Tests that make the stamp look old with a scripted clock must not
    // change the folder within the tick of its last reading: wait until a new file is stamped
    // later than the folder.
    void letTheFileSystemClockPass() const {
        const std::int64_t folderStamp = stampOf(folder);
        const QString probe = root.filePath("probe");
        for (int i = 0; i < 2000; ++i) {
            QFile f(probe);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
            f.close();
            if (stampOf(probe) > folderStamp) return;
            QTest::qWait(1);
        }
        FAIL() << "the file system clock did not move";
    }

    // A clock an hour ahead: every stamp looks settled.
    static FileList::Clock anHourAhead() {
        return [] {
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            return (std::int64_t(now.tv_sec) + 3600) * 1000000000 + now.tv_nsec;
        };
    }

    QTemporaryDir root;
    QString folder;
};

TEST_F(FileListTest, ListsTheEntriesAndOrderOfQDirForEveryKindOfMask) {
    // Names that differ only in case, hidden names, names outside ASCII (some of which fold
    // to ASCII letters: the Kelvin sign and the long s), wildcard characters in names.
    const char* files[] = {
        "b.jpg",
        "A.JPG",
        "a.jpg",
        "B.jpg",
        "c.Jpeg",
        "d.jpg.txt",
        "noext",
        ".hidden.jpg",
        "[x].jpg",
        "x.jpg",
        "é.jpg",
        "É.JPG",
        "e.jpg",
        "Ω.gif",
        "z.GIF",
        "photo.bmp",
        "Photo.BMP",
        "a_b.pcx",
        "aB.pcx",
        "ab.ICO",
        "a.sk",
        "b.\u017Fk",
        "c.s\u212A",
        "10.jpg",
        "9.jpg",
        "long-name-with-a-common-head-1.gif",
        "long-name-with-a-common-head-2.gif",
        "long-name-with-a-common-head.gif",
        "*.jpg",
        "q?.jpg",
    };
    for (const char* f : files)
        touch(QString::fromUtf8(f));
    // A file name that is not UTF-8.
    {
        const QByteArray raw = QFile::encodeName(folder) + "/\xff\xfe.jpg";
        FILE* c = fopen(raw.constData(), "w");
        ASSERT_NE(c, nullptr);
        fclose(c);
    }
    const QStringList unreadable{filePathFromBytes("\xff\xfe.jpg")};
    // Entries that are not plain files: a folder, links to a file, to a folder and to nothing,
    // a named pipe.
    ASSERT_TRUE(QDir(folder).mkdir("sub.jpg"));
    ASSERT_TRUE(QFile::link(path("b.jpg"), path("link.jpg")));
    ASSERT_TRUE(QFile::link(path("sub.jpg"), path("dirlink.jpg")));
    ASSERT_TRUE(QFile::link(path("gone"), path("broken.jpg")));
    ASSERT_EQ(mkfifo(QFile::encodeName(path("pipe.jpg")).constData(), 0600), 0);

    struct Unlink {
        QByteArray path;
        ~Unlink() { ::unlink(path.constData()); } // QTemporaryDir cannot name it
    } unlinkRaw{QFile::encodeName(folder) + "/\xff\xfe.jpg"};
    const QString masks[] = {
        "*.jpg;*.bmp;*.ico;*.pcx;*.gif",
        "*.*",
        "*",
        "*.jpg",
        "",
        ";",
        " *.JPG ; *.gif ",
        "?.jpg",
        "[x].jpg",
        "a.jpg",
        "*.sk",
        "noext",
        "*x*",
        "*.jpg;*.JPG",
        "*.",
        "b*",
        ".hidden.jpg",
        ".*",
        "*.jpg;.h*",
    };
    FileList list;
    list.setDirectory(folder);
    for (const QString& mask : masks) {
        list.setNameMask(mask);
        const QStringList want = oracle(folder, mask, unreadable);
        EXPECT_EQ(rows(list), lines(want)) << "mask \"" << qPrintable(mask) << "\"";
        EXPECT_EQ(list.count(), want.size());
    }
}

// Numbers in names go by their value, as people count: "pic2" before "pic10"; letter case
// does not decide the place, and a refresh keeps the order as it inserts new names.
TEST_F(FileListTest, NamesAreInNaturalOrder) {
    for (const char* f : {"pic10.jpg", "pic2.jpg", "Pic3.jpg", "pic1.jpg", "pic20.jpg",
                          "pic02b.jpg", "img100.jpg", "IMG9.jpg", "a.jpg"})
        touch(QString::fromUtf8(f));
    FileList list;
    list.setNameMask("*.jpg");
    list.setDirectory(folder);
    const QStringList want{"a.jpg",      "IMG9.jpg", "img100.jpg", "pic1.jpg", "pic2.jpg",
                           "pic02b.jpg", "Pic3.jpg", "pic10.jpg",  "pic20.jpg"};
    EXPECT_EQ(rows(list), lines(want));
    touch("pic11.jpg");
    touch("IMG10.jpg");
    list.reread();
    QStringList after = want;
    after.insert(2, "IMG10.jpg");
    after.insert(9, "pic11.jpg");
    EXPECT_EQ(rows(list), lines(after));
}

TEST_F(FileListTest, TheFolderListShowsTheSubfoldersQDirFinds) {
    for (const char* d : {"b", "A", "c d", ".hidden", "\u00e9t\u00e9", "Z", "a_b", "aB"})
        ASSERT_TRUE(QDir(folder).mkdir(QString::fromUtf8(d))) << d;
    touch("file");
    ASSERT_TRUE(QFile::link(path("b"), path("link to b")));
    ASSERT_TRUE(QFile::link(path("file"), path("link to file")));
    ASSERT_TRUE(QFile::link(path("gone"), path("broken")));
    const QStringList want =
        QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);

    FolderList list;
    list.setDirectory(folder);
    QStringList shown;
    for (int i = list.currentRow() + 1; i < list.count(); ++i) {
        shown << list.item(i)->text().trimmed();
        EXPECT_EQ(list.item(i)->data(Qt::UserRole).toString(), path(shown.last()));
    }
    EXPECT_EQ(lines(shown), lines(want));
}

TEST_F(FileListTest, NamesThatAreNotUtf8AreListedAndLeadBackToTheirBytes) {
    using orbelin::testing::bytesIn;
    for (const char* name : {"cafe.jpg", "cag.jpg", "notes.txt"})
        touch(name);
    orbelin::testing::writeAtBytes(bytesIn(folder, "caf\xE9.jpg"), "latin");
    orbelin::testing::writeAtBytes(bytesIn(folder, "caf\xE8.txt"), "other");
    const QString shown = QString::fromUtf8("caf\uFFFD.jpg");
    const struct {
        const char* mask;
        QStringList rows;
        int row; // of caf\xE9.jpg
    } cases[] = {
        {"*.jpg", {"cafe.jpg", shown, "cag.jpg"}, 1},
        {"*.JPG;*.bmp", {"cafe.jpg", shown, "cag.jpg"}, 1},
        {"*.*", {"cafe.jpg", QString::fromUtf8("caf\uFFFD.txt"), shown, "cag.jpg", "notes.txt"}, 2},
    };
    FileList list;
    list.setDirectory(folder);
    for (const auto& c : cases) {
        list.setNameMask(c.mask);
        EXPECT_EQ(rows(list), lines(c.rows)) << c.mask;
        list.setItemIndex(c.row);
        EXPECT_EQ(filePathBytes(list.fileName()), bytesIn(folder, "caf\xE9.jpg")) << c.mask;
    }
    list.setNameMask("*.jpg");
    // Named alone, it is found; under a mask that leaves it out, its name becomes the mask.
    const QString name = filePathFromBytes("caf\xE9.jpg");
    list.setItemIndex(-1);
    list.setFileName(name);
    EXPECT_EQ(list.itemIndex(), 1);
    list.setNameMask("*.txt");
    EXPECT_EQ(list.count(), 2);
    list.setFileName(name);
    EXPECT_EQ(rows(list), lines(QStringList{shown}));
    EXPECT_EQ(list.itemIndex(), 0);
    EXPECT_EQ(filePathBytes(list.fileName()), bytesIn(folder, "caf\xE9.jpg"));
}

TEST_F(FileListTest, AFolderWhoseNameIsNotUtf8IsListedAndEntered) {
    using orbelin::testing::bytesIn;
    std::filesystem::create_directory(orbelin::testing::pathOfBytes(bytesIn(folder, "\xE9t\xE9")));
    orbelin::testing::writeAtBytes(bytesIn(folder, "\xE9t\xE9/inside.jpg"), "x");
    FileList files;
    FolderList folders;
    folders.setFileList(&files);
    folders.setDirectory(folder);
    ASSERT_EQ(folders.count() - folders.currentRow() - 1, 1);
    QListWidgetItem* item = folders.item(folders.count() - 1);
    EXPECT_EQ(item->text().trimmed(), QString::fromUtf8("\uFFFDt\uFFFD"));
    const QString inside = item->data(Qt::UserRole).toString();
    EXPECT_EQ(filePathBytes(inside), bytesIn(folder, "\xE9t\xE9"));
    folders.setDirectory(inside);
    EXPECT_EQ(folders.directory(), inside);
    EXPECT_EQ(folders.item(folders.currentRow())->text().trimmed(),
              QString::fromUtf8("\uFFFDt\uFFFD"));
    EXPECT_EQ(rows(files), "inside.jpg");
    files.setItemIndex(0);
    EXPECT_EQ(filePathBytes(files.fileName()), bytesIn(folder, "\xE9t\xE9/inside.jpg"));
}

TEST_F(FileListTest, HiddenFilesAreListedOnlyWhenTheMaskNamesThem) {
    for (const char* name : {".secret.jpg", "a.jpg", ".b.txt"})
        touch(name);
    FileList list;
    list.setDirectory(folder);
    const struct {
        const char* mask;
        const char* rows;
    } cases[] = {
        {"*.*", "a.jpg"},
        {"*", "a.jpg"},
        {"", "a.jpg"},
        {"*.jpg", "a.jpg"},
        {".*", ".b.txt\n.secret.jpg"},
        {"*.jpg;.*.jpg", ".secret.jpg\na.jpg"},
        {".SECRET.JPG", ".secret.jpg"},
    };
    for (const auto& c : cases) {
        list.setNameMask(c.mask);
        EXPECT_EQ(rows(list), c.rows) << c.mask;
    }
    // A hidden file named alone becomes the mask, and so is listed and selected.
    list.setNameMask("*.*");
    list.setFileName(".secret.jpg");
    EXPECT_EQ(list.nameMask(), ".secret.jpg");
    EXPECT_EQ(list.fileName(), path(".secret.jpg"));
}

TEST_F(FileListTest, AnUnchangedFolderIsKeptAndEveryChangeIsSeen) {
    if (!folderStampsAreReliable(folder))
        GTEST_SKIP() << "the file system of the temporary folder is always read again";
    for (int i = 0; i < 50; ++i)
        touch(numbered("p", i * 37 % 50, 2, "jpg"));
    touch("note.txt");
    FileList list;
    list.setClock(anHourAhead());
    list.setNameMask("*.jpg");
    list.setDirectory(folder);
    ASSERT_EQ(rows(list), lines(oracle(folder, "*.jpg")));
    list.reread();
    ASSERT_TRUE(list.reusedListing());

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a file added", [&] { touch("p25b.jpg"); }},
        {"files added together",
         [&] {
             for (const char* n : {"p26a.jpg", "p26b.jpg", "p26c.jpg", "zz.jpg", "zz2.jpg"})
                 touch(n);
         }},
        {"files removed together",
         [&] {
             for (const char* n : {"p40.jpg", "p41.jpg", "p42.jpg", "zz.jpg", "zz2.jpg"})
                 QFile::remove(path(n));
         }},
        {"a file removed", [&] { QFile::remove(path("p10.jpg")); }},
        {"the first file removed", [&] { QFile::remove(path("p00.jpg")); }},
        {"a file renamed within the mask", [&] { rename("p20.jpg", "P20x.JPG"); }},
        {"a file renamed out of the mask", [&] { rename("p30.jpg", "p30.txt"); }},
        {"a file renamed into the mask", [&] { rename("note.txt", "note.jpg"); }},
        {"a file the mask skips added", [&] { touch("other.txt"); }},
        {"a folder added", [&] { QDir(folder).mkdir("d.jpg"); }},
        {"many files added",
         [&] {
             for (int i = 0; i < 400; ++i)
                 touch(QStringLiteral("m%1.jpg").arg(i));
         }},
        {"many files removed",
         [&] {
             for (int i = 0; i < 400; i += 2)
                 QFile::remove(path(QStringLiteral("m%1.jpg").arg(i)));
         }},
    };
    for (const Case& c : cases) {
        letTheFileSystemClockPass();
        c.change();
        list.reread();
        EXPECT_FALSE(list.reusedListing()) << c.what;
        EXPECT_EQ(rows(list), lines(oracle(folder, "*.jpg"))) << c.what;
        list.reread();
        EXPECT_TRUE(list.reusedListing()) << c.what << ", then nothing";
        EXPECT_EQ(rows(list), lines(oracle(folder, "*.jpg"))) << c.what << ", then nothing";
    }

    // Another mask or folder is always read.
    list.setNameMask("*.txt");
    EXPECT_FALSE(list.reusedListing());
    EXPECT_EQ(rows(list), lines(oracle(folder, "*.txt")));
    list.setDirectory(root.path());
    EXPECT_FALSE(list.reusedListing());
    EXPECT_EQ(rows(list), lines(QStringList{}));
}

TEST_F(FileListTest, AFolderChangedMomentsAgoIsReadAgain) {
    // The real clock: the folder was just made, so a change in the same tick of the file
    // system's clock could leave its stamp as it was.
    touch("a.jpg");
    FileList list;
    list.setDirectory(folder);
    list.reread();
    EXPECT_FALSE(list.reusedListing());
    touch("b.jpg");
    list.reread();
    EXPECT_EQ(rows(list), lines((QStringList{"a.jpg", "b.jpg"})));
    QFile::remove(path("a.jpg"));
    list.reread();
    EXPECT_EQ(rows(list), lines(QStringList{"b.jpg"}));
}

TEST_F(FileListTest, LinksAreFollowedAtEveryRefresh) {
    // A link's target can turn from a file into a folder without any change in the folder.
    ASSERT_TRUE(QDir(root.path()).mkdir("elsewhere"));
    const QString target = root.filePath("elsewhere/t");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link(target, path("l.jpg")));
    touch("a.jpg");
    FileList list;
    list.setClock(anHourAhead());
    list.setDirectory(folder);
    ASSERT_EQ(rows(list), lines((QStringList{"a.jpg", "l.jpg"})));
    ASSERT_TRUE(QFile::remove(target));
    ASSERT_TRUE(QDir(root.path()).mkdir("elsewhere/t"));
    list.reread();
    EXPECT_FALSE(list.reusedListing());
    EXPECT_EQ(rows(list), lines(QStringList{"a.jpg"}));
}

TEST_F(FileListTest, RefreshLosesTheSelectionAndKeepsTheRowsInStep) {
    for (int i = 0; i < 600; ++i)
        touch(numbered("f", i, 4, "gif"));
    FileList list;
    list.setClock(anHourAhead());
    list.resize(120, 300);
    list.show();
    list.setDirectory(folder);
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"nothing changed", [] {}},
        {"a file added above", [&] { touch("e.gif"); }},
        {"a file removed above", [&] { QFile::remove(path("f0001.gif")); }},
        {"files added together",
         [&] {
             for (const char* n : {"f0100a.gif", "f0100b.gif", "f0100c.gif"})
                 touch(n);
         }},
        {"files added above and below",
         [&] {
             touch("f0299x.gif");
             touch("f0400x.gif");
         }},
        {"every file replaced",
         [&] {
             for (const QString& name : QDir(folder).entryList(QDir::Files))
                 rename(name, "g" + name);
         }},
    };
    for (const auto& c : cases) {
        list.setItemIndex(300);
        ASSERT_EQ(list.itemIndex(), 300) << c.what;
        letTheFileSystemClockPass();
        c.change();
        const int noted = list.itemIndex();
        list.reread();
        EXPECT_EQ(list.itemIndex(), -1) << c.what;
        EXPECT_TRUE(list.fileName().isEmpty()) << c.what;
        EXPECT_TRUE(list.selectedItems().isEmpty()) << c.what;
        const QStringList want = oracle(folder, "*.*");
        EXPECT_EQ(rows(list), lines(want)) << c.what;
        list.setItemIndex(noted);
        EXPECT_EQ(list.itemIndex(), 300) << c.what;
        EXPECT_EQ(list.fileName(), path(want.at(300))) << c.what;
        // A name given alone selects its row in the changed list.
        list.setFileName(want.at(10).toUpper());
        EXPECT_EQ(list.itemIndex(), 10) << c.what;
        EXPECT_EQ(list.nameMask(), "*.*") << c.what;
    }
}

} // namespace
