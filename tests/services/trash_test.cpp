// The freedesktop.org trash on real folders: a private XDG_DATA_HOME per test, real renames.
#include "services/trash.h"

#include "core/file_path.h"
#include "support/byte_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace orbelin;

namespace {

// Passed to each moveToTrash call here, so the DeletionDate line can be compared as exact text.
// Month, hour and second include one-digit values to show the zero padding: 4:30:05 must come out
// as 04:30:05.
const QDateTime kWhen(QDate(2026, 12, 15), QTime(4, 30, 5));

// A file that cannot be opened reads as a marker text, so it does not pass for an empty file and a
// failed comparison shows what happened.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// lstat looks at a link itself, not at what it points to. The mask keeps the sticky and set-id
// bits beside the permissions, so a folder with 01700 would not pass as 0700. A failed call gives
// 0, which matches no mode expected here.
mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Unlike modeOf this follows links, since what counts is the file system a path leads to.
dev_t deviceOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

// The real user id in decimal, as it stands in the names .Trash-<id> and .Trash/<id>.
QString uid() {
    return QString::number(::getuid());
}

// Sets up one temporary root per test, holding the source folder and the data home. Both lie on
// one file system, so files from pics() belong in the home trash and not in a top directory's. The
// environment variable is process-wide; each SetUp points it at the new root before the test body
// runs.
class Trash : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        // Only the path is set: the first successful moveToTrash has to make this folder and
        // everything below it.
        dataHome = root.filePath("data"); // does not exist yet
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
        ASSERT_TRUE(QDir(root.path()).mkdir("pics"));
    }
    // Names that are not UTF-8 are beyond QTemporaryDir.
    void TearDown() override { orbelin::testing::clearFolder(root.path()); }

    // Makes the folder with its parents if needed and replaces the contents of an existing file.
    // The path comes back with links resolved, which is the form the Path= checks compare with; it
    // is asked for after the file exists, because a missing file has no canonical path. Closing on
    // return flushes the bytes before the caller looks.
    QString makeFile(const QString& folder, const QString& name, const QByteArray& bytes) {
        QDir(folder).mkpath(".");
        QFile f(QDir(folder).filePath(name));
        // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function
        // returning void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(f.fileName());
        f.write(bytes);
        return QFileInfo(f.fileName()).canonicalFilePath();
    }
    // Not resolved, unlike what makeFile returns; tests that compare recorded paths take the
    // canonical form of this folder first.
    QString pics() const { return root.filePath("pics"); }
    QString trash() const { return dataHome + "/Trash"; }

    // Deletes its folder when the fixture is destroyed, which is after TearDown has cleared the
    // contents.
    QTemporaryDir root;
    QString dataHome;
};

TEST_F(Trash, MissingHomeTrashIsCreatedPrivateAndTheFileMovesIn) {
    const QString path = makeFile(pics(), "photo.jpg", "pixels");
    const TrashOutcome out = moveToTrash(path, kWhen);
    ASSERT_TRUE(out.ok) << qPrintable(out.error);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(out.trashedFile, trash() + "/files/photo.jpg");
    EXPECT_EQ(readAll(out.trashedFile), "pixels");
    EXPECT_EQ(out.infoFile, trash() + "/info/photo.jpg.trashinfo");
    // The whole file is compared, so an extra line would fail. The path is expected unescaped,
    // which holds while the temporary folder's own path has nothing to percent-encode.
    EXPECT_EQ(readAll(out.infoFile), "[Trash Info]\nPath=" + QFile::encodeName(path) +
                                         "\nDeletionDate=2026-12-15T04:30:05\n");
    // The data home is checked too: it was missing, so it must be made as private as the trash
    // inside it.
    for (const QString& dir : {dataHome, trash(), trash() + "/files", trash() + "/info"})
        EXPECT_EQ(modeOf(dir), 0700u) << qPrintable(dir);
}

TEST_F(Trash, PathIsPercentEncoded) {
    // One name with each kind of character: a space in the folder, then a percent sign, a space, a
    // two-byte UTF-8 letter and a hash sign.
    const QString path = makeFile(pics() + "/a b", QString::fromUtf8("50% č#.jpg"), "x");
    const TrashOutcome out = moveToTrash(path, kWhen);
    ASSERT_TRUE(out.ok) << qPrintable(out.error);
    const QByteArray info = readAll(out.infoFile);
    const QByteArray folder = QFile::encodeName(QFileInfo(pics()).canonicalFilePath());
    // The slashes stay while the rest is escaped byte by byte: č is C4 8D in UTF-8 and becomes
    // %C4%8D. The line breaks at both ends pin the entire Path line.
    EXPECT_TRUE(info.contains("\nPath=" + folder + "/a%20b/50%25%20%C4%8D%23.jpg\n"))
        << info.constData();
    EXPECT_EQ(freedesktop::EncodePath("/x y/%z"), "/x%20y/%25z");
}

TEST_F(Trash, ANameThatIsNotUtf8GoesInUnderItsOwnBytesAndComesBack) {
    using orbelin::testing::bytesIn;
    const QString folder = QFileInfo(pics()).canonicalFilePath();
    // A lone E9 byte followed by a dot is not valid UTF-8, so the test names this file by bytes
    // and converts only at the calls under test.
    const QByteArray original = bytesIn(folder, "caf\xE9.jpg");
    orbelin::testing::writeAtBytes(original, "first");
    const TrashOutcome out = moveToTrash(filePathFromBytes(original), kWhen);
    ASSERT_TRUE(out.ok) << qPrintable(out.error);
    EXPECT_FALSE(orbelin::testing::existsAtBytes(original));
    const QByteArray trashed = bytesIn(trash(), "files/caf\xE9.jpg");
    const QByteArray info = bytesIn(trash(), "info/caf\xE9.jpg.trashinfo");
    EXPECT_EQ(filePathBytes(out.trashedFile), trashed);
    EXPECT_EQ(filePathBytes(out.infoFile), info);
    EXPECT_EQ(orbelin::testing::readAtBytes(trashed), "first");
    // The folder is escaped with its slashes kept, and the single byte E9 becomes %E9; a detour
    // through Unicode would have given other bytes.
    const QByteArray recorded = QFile::encodeName(folder).toPercentEncoding("/") + "/caf%E9.jpg";
    EXPECT_EQ(orbelin::testing::readAtBytes(info),
              "[Trash Info]\nPath=" + recorded + "\nDeletionDate=2026-12-15T04:30:05\n");
    // The file has already been moved away here, so encoding must work from the path alone.
    EXPECT_EQ(freedesktop::EncodePath(filePathFromBytes(original)), recorded);

    // A second file of that name takes the next free one, still in the same bytes.
    orbelin::testing::writeAtBytes(original, "second");
    const TrashOutcome again = moveToTrash(filePathFromBytes(original), kWhen);
    ASSERT_TRUE(again.ok) << qPrintable(again.error);
    // The number goes before the extension, and the odd byte in front of it is unchanged.
    EXPECT_EQ(filePathBytes(again.trashedFile), bytesIn(trash(), "files/caf\xE9.2.jpg"));

    // A long one is shortened a byte at a time, so that its info file's name just fits.
    const QByteArray longName = QByteArray(250, '\xE9') + ".jpg";
    orbelin::testing::writeAtBytes(bytesIn(folder, longName), "long");
    const TrashOutcome shortened = moveToTrash(filePathFromBytes(bytesIn(folder, longName)), kWhen);
    ASSERT_TRUE(shortened.ok) << qPrintable(shortened.error);
    // A name may have 255 bytes and ".trashinfo" takes 10, which leaves 245; less 4 for ".jpg"
    // that is 241 of the 250 bytes.
    EXPECT_EQ(filePathBytes(shortened.trashedFile),
              bytesIn(trash(), "files/" + QByteArray(241, '\xE9') + ".jpg"));

    // Restored as a file manager restores it: the recorded path decoded to bytes.
    const QByteArray restoreTo = QByteArray::fromPercentEncoding(recorded);
    EXPECT_EQ(restoreTo, original);
    // The original place is free again, since the second file of that name was trashed too, so
    // this rename replaces nothing.
    ASSERT_EQ(::rename(trashed.constData(), restoreTo.constData()), 0);
    EXPECT_EQ(orbelin::testing::readAtBytes(original), "first");
}

TEST_F(Trash, NameClashesGetFreshNamesAndNothingIsReplaced) {
    const QString first = makeFile(pics(), "a.jpg", "first");
    const QString second = makeFile(pics() + "/sub", "a.jpg", "second");
    const QString third = makeFile(pics() + "/sub2", "a.jpg", "third");
    // Takes the plain name a.jpg, so the later files have to look for another.
    ASSERT_TRUE(moveToTrash(first, kWhen).ok);
    // A stray file without its info file holds the next name.
    makeFile(trash() + "/files", "a.2.jpg", "stray");
    // a.jpg is taken and a.2.jpg is held by the stray, though no info file claims it, so the
    // search must go on to a.3.jpg.
    const TrashOutcome two = moveToTrash(second, kWhen);
    const TrashOutcome three = moveToTrash(third, kWhen);
    ASSERT_TRUE(two.ok && three.ok);
    EXPECT_EQ(readAll(trash() + "/files/a.jpg"), "first");
    EXPECT_EQ(readAll(trash() + "/files/a.2.jpg"), "stray");
    // A name that was tried and given up must not leave an info file behind, as it would describe
    // the stray.
    EXPECT_FALSE(QFileInfo::exists(trash() + "/info/a.2.jpg.trashinfo"));
    EXPECT_EQ(two.trashedFile, trash() + "/files/a.3.jpg");
    EXPECT_EQ(readAll(two.trashedFile), "second");
    // The trashed name no longer tells where the file came from; the info file must still record
    // the original path in sub.
    EXPECT_TRUE(readAll(two.infoFile).contains(QFile::encodeName(second)));
    EXPECT_EQ(three.trashedFile, trash() + "/files/a.4.jpg");
}

TEST_F(Trash, LongNamesAreShortenedSoTheInfoFileFits) {
    const QString name = QString(240, 'n') + ".jpg"; // 244 bytes; with ".trashinfo" 254
    // 254 bytes; with ".trashinfo" 264, which is 9 over the limit of 255.
    const QString longer = QString(250, 'n') + ".jpg";
    const TrashOutcome a = moveToTrash(makeFile(pics(), name, "a"), kWhen);
    const TrashOutcome b = moveToTrash(makeFile(pics(), longer, "b"), kWhen);
    ASSERT_TRUE(a.ok) << qPrintable(a.error);
    ASSERT_TRUE(b.ok) << qPrintable(b.error);
    EXPECT_EQ(QFileInfo(a.trashedFile).fileName(), name);
    // Exactly 255 shows that no more was cut than needed. size() counts characters, which equals
    // bytes here because the name is ASCII.
    EXPECT_EQ(QFileInfo(b.infoFile).fileName().size(), 255);
    EXPECT_TRUE(QFileInfo(b.trashedFile).fileName().endsWith(".jpg"));
    EXPECT_TRUE(readAll(b.infoFile).contains(QFile::encodeName(longer))); // the full name kept
}

TEST_F(Trash, FailuresTouchNothing) {
    // Made once and checked in every round; in the last case it is the very file that could not be
    // trashed.
    const QString kept = makeFile(pics(), "kept.jpg", "x");
    struct Case {
        const char* what;
        QString path;
        bool trashIsAFile;
    } cases[] = {
        {"missing file", pics() + "/gone.jpg", false},
        {"missing folder", pics() + "/nowhere/gone.jpg", false},
        {"empty path", QString(), false},
        {"trash that cannot be made", kept, true},
    };
    for (const Case& c : cases) {
        // Clears what the previous case left in the data home; kept.jpg lies under pics and is not
        // affected.
        QDir(dataHome).removeRecursively();
        // With a plain file in the place of the Trash folder, neither files nor info can be made
        // below it.
        if (c.trashIsAFile) makeFile(dataHome, "Trash", "not a folder");
        const TrashOutcome out = moveToTrash(c.path, kWhen);
        EXPECT_FALSE(out.ok) << c.what;
        EXPECT_FALSE(out.error.isEmpty()) << c.what;
        EXPECT_TRUE(QFileInfo::exists(kept)) << c.what;
        // Also true when the folder does not exist, so the check fails only if an info file was
        // left behind.
        EXPECT_TRUE(QDir(trash() + "/info").isEmpty()) << c.what;
    }
}

TEST_F(Trash, SymbolicLinkIsTrashedNotItsTarget) {
    const QString target = makeFile(pics(), "target.jpg", "x");
    // Built by hand, because a canonical path would already name the target instead of the link.
    const QString link = pics() + "/link.jpg";
    ASSERT_TRUE(QFile::link(target, link));
    const TrashOutcome out = moveToTrash(link, kWhen);
    ASSERT_TRUE(out.ok) << qPrintable(out.error);
    EXPECT_TRUE(QFileInfo::exists(target));
    // The link points to an absolute path, so it still leads to its target from inside the trash.
    EXPECT_TRUE(QFileInfo(out.trashedFile).isSymLink());
}

// Calls the choice of folder directly on a temporary folder in the role of a mount point, so no
// second file system is needed. The function both returns the path and makes the folders.
TEST_F(Trash, TopDirectoryTrashIsChosenByTheRules) {
    const QString me = uid();
    struct Case {
        const char* what;
        // how topdir/.Trash is prepared: 0 absent, 1 sticky folder, 2 plain folder,
        // 3 link to a sticky folder
        int shared;
        const char* expected; // relative to topdir, "%u" is the user's id
    } cases[] = {
        {"no .Trash", 0, ".Trash-%u"},
        {"sticky .Trash", 1, ".Trash/%u"},
        {".Trash without the sticky bit", 2, ".Trash-%u"},
        {".Trash that is a link", 3, ".Trash-%u"},
    };
    for (const Case& c : cases) {
        // A new folder per case, so a .Trash or .Trash-<id> from one case cannot decide the next.
        QTemporaryDir top;
        const QString shared = top.filePath(".Trash");
        if (c.shared == 1 || c.shared == 2) {
            // The mode is set by a separate chmod, because the umask would trim the one given at
            // creation but does not apply to chmod.
            ASSERT_TRUE(QDir(top.path()).mkdir(".Trash"));
            ::chmod(QFile::encodeName(shared).constData(), c.shared == 1 ? 01777 : 0777);
        } else if (c.shared == 3) {
            // The folder behind the link has the sticky bit, so being a link is the only reason
            // left to refuse it.
            ASSERT_TRUE(QDir(top.path()).mkdir("elsewhere"));
            ::chmod(QFile::encodeName(top.filePath("elsewhere")).constData(), 01777);
            ASSERT_TRUE(QFile::link(top.filePath("elsewhere"), shared));
        }
        // With user id 1000, ".Trash/%u" becomes ".Trash/1000" below the temporary folder.
        const QString expected = top.filePath(QString::fromLatin1(c.expected).replace("%u", me));
        EXPECT_EQ(freedesktop::TopDirectoryTrash(top.path()), expected) << c.what;
        for (const QString& dir : {expected, expected + "/files", expected + "/info"})
            EXPECT_EQ(modeOf(dir), 0700u) << c.what << ' ' << qPrintable(dir);
    }
}

TEST_F(Trash, FileOnAnotherFileSystemGoesToItsTopDirectoryTrash) {
    const QString shm = QStringLiteral("/dev/shm");
    // A missing folder counts as not writable, so the test is skipped on systems without it.
    if (!QFileInfo(shm).isWritable() || deviceOf(shm) == deviceOf(root.path()))
        GTEST_SKIP() << "no writable folder on another file system than "
                     << qPrintable(root.path());
    // The mount point's own trash folder may be shared; only what this test adds is removed.
    const QString topTrash = shm + "/.Trash-" + uid();
    // Looked up before the move, which may itself create the folder.
    const bool hadTopTrash = QFileInfo::exists(topTrash);
    QTemporaryDir there(shm + "/orbelin-trash-XXXXXX");
    ASSERT_TRUE(there.isValid());
    const QString path = makeFile(there.path(), "far.jpg", "far");
    const TrashOutcome out = moveToTrash(path, kWhen);
    ASSERT_TRUE(out.ok) << qPrintable(out.error);
    // Only the start of the name is compared: the shared folder may already hold a far.jpg, and
    // then a number follows.
    EXPECT_TRUE(out.trashedFile.startsWith(topTrash + "/files/far")) << qPrintable(out.trashedFile);
    EXPECT_EQ(readAll(out.trashedFile), "far");
    // A top directory's trash records paths relative to that directory. Dropping the 8 characters
    // of /dev/shm and the slash leaves "orbelin-trash-XXXXXX/far.jpg", with the X's filled in.
    const QByteArray relative = QFile::encodeName(path.mid(shm.size() + 1));
    EXPECT_TRUE(readAll(out.infoFile).contains("\nPath=" + relative + "\n"))
        << readAll(out.infoFile).constData();
    EXPECT_FALSE(QFileInfo::exists(trash())); // the home trash was not used
    // The checks above do not end the test when they fail, so this clean-up still runs after them.
    QFile::remove(out.trashedFile);
    QFile::remove(out.infoFile);
    if (!hadTopTrash) QDir(topTrash).removeRecursively();
}

} // namespace
