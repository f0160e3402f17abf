// Installation and desktop integration: `cmake --install` into a temporary DESTDIR and the
// installed program started through its link, the command-line options without a display,
// and the desktop entry, AppStream file and manual page as the desktop's own tools see them.
#include "localisation/language_file.h"
#include "support/byte_names.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <iostream>

namespace {

const QString kSource = QStringLiteral(ORBELIN_SOURCE_DIR);
const QString kId = QStringLiteral(ORBELIN_APP_ID);
const QString kVersion = QStringLiteral(ORBELIN_VERSION);
const QString kPicture = kSource + QStringLiteral("/samples/field.jpg");

struct Outcome {
    int exitCode = -1; // -1: did not start, crashed or timed out
    QString out;
    QString err;
};

Outcome run(const QString& program, const QStringList& args, const QProcessEnvironment& env,
            const QString& folder = {}) {
    QProcess process;
    process.setProcessEnvironment(env);
    if (!folder.isEmpty()) process.setWorkingDirectory(folder);
    process.start(program, args);
    Outcome r;
    if (!process.waitForStarted(10000)) {
        r.err = process.errorString();
        return r;
    }
    const bool finished = process.waitForFinished(120000);
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    if (finished && process.exitStatus() == QProcess::NormalExit) r.exitCode = process.exitCode();
    r.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(process.readAllStandardError());
    return r;
}

QProcessEnvironment withoutDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    return env;
}

QString textOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The "Key=" line of the desktop entry.
QString desktopValue(const QString& entry, const QString& key) {
    const auto m = QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(key) +
                                          QStringLiteral("=(.*)$"),
                                      QRegularExpression::MultilineOption)
                       .match(entry);
    return m.hasMatch() ? m.captured(1) : QString();
}

// ---- the command line ----

// The environment of a viewer that writes what it opened into folder/report and ends: a user
// who chose German before, not on the first run, so no about dialog.
QProcessEnvironment reportingEnvironment(const QString& folder) {
    const QString config = folder + "/config";
    {
        QSettings stored(config + "/Kelvaro/Orbelin.conf", QSettings::IniFormat);
        const std::pair<const char*, const char*> values[] = {
            {"prisoten", "ja"},  {"skrci", "ne"},      {"jezik", "2"},       {"slideshow", "3"},
            {"smer showa", "0"}, {"shrani dir", "ne"}, {"windowstate", "0"}, {"left", "20"},
            {"top", "100"},      {"height", "500"},    {"width", "780"},
        };
        for (const auto& [name, value] : values)
            stored.setValue(QLatin1String(name), QLatin1String(value));
    }
    QProcessEnvironment env = withoutDisplay();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", config);
    env.insert("XDG_DATA_HOME", folder + "/data");
    env.insert("ORBELIN_TEST_REPORT", folder + "/report");
    return env;
}

QMap<QString, QString> reportIn(const QString& folder) {
    QMap<QString, QString> report;
    for (const QString& line : textOf(folder + "/report").split('\n', Qt::SkipEmptyParts))
        report.insert(line.section('=', 0, 0), line.section('=', 1));
    return report;
}

TEST(CommandLine, HelpAndVersionAnswerWithoutADisplay) {
    const QString manualLine = QStringLiteral("\nManual: +") +
                               QRegularExpression::escape(ORBELIN_BINARY_DIR "/manual.html") +
                               QStringLiteral("\n");
    struct Case {
        QStringList args;
        int exitCode;
        QString out; // patterns
        QString err;
    } const cases[] = {
        {{"--version"}, 0, "^Orbelin " + QRegularExpression::escape(kVersion) + "\n$", "^$"},
        {{"--help"},
         0,
         "^Usage: orbelin \\[--colour PROFILE\\.icc\\|screen\\|none\\] \\[FILE\\]\n(.|\n)*"
         "--colour(.|\n)*--version(.|\n)*" +
             manualLine,
         "^$"},
        {{"--help", kPicture}, 0, "^Usage: orbelin ", "^$"},
        // Anything else keeps its meaning: a file to open, or ignored. Without a display the
        // window cannot open.
        {{kPicture, "--version"}, 1, "^$", "no display"},
        {{"--versions"}, 1, "^$", "no display"},
        {{"-h"}, 1, "^$", "no display"},
        {{}, 1, "^$", "no display"},
    };
    for (const Case& c : cases) {
        const QString name = c.args.join(' ');
        const Outcome r = run(QStringLiteral(ORBELIN_PROGRAM), c.args, withoutDisplay());
        EXPECT_EQ(r.exitCode, c.exitCode) << qPrintable(name) << "\n" << qPrintable(r.err);
        EXPECT_TRUE(QRegularExpression(c.out).match(r.out).hasMatch())
            << qPrintable(name) << " printed:\n"
            << qPrintable(r.out);
        EXPECT_TRUE(QRegularExpression(c.err).match(r.err).hasMatch())
            << qPrintable(name) << " complained:\n"
            << qPrintable(r.err);
    }
}

TEST(CommandLine, AFileWhoseNameIsNotUtf8Opens) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray name = orbelin::testing::bytesIn(tmp.path(), "caf\xE9.jpg");
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(tmp.filePath("plain.jpg"), "JPEG"));
    orbelin::testing::renameToBytes(tmp.filePath("plain.jpg"), name);
    // QProcess passes text; the shell hands the program the name's own bytes.
    const Outcome viewer = run(QStringLiteral("/bin/sh"),
                               {"-c", R"sh(exec "$0" "$(printf '%s/caf\351.jpg' "$1")")sh",
                                QStringLiteral(ORBELIN_PROGRAM), tmp.path()},
                               reportingEnvironment(tmp.path()), tmp.path());
    const QMap<QString, QString> report = reportIn(tmp.path());
    orbelin::testing::clearFolder(tmp.path());
    ASSERT_EQ(viewer.exitCode, 0) << qPrintable(viewer.err);
    EXPECT_EQ(report.value("picture"), "64x48");
    EXPECT_FALSE(report.contains("message")) << qPrintable(report.value("message"));
}

// ---- the desktop files ----

struct Tool {
    const char* test;
    const char* program;
    const char* package;
    QStringList args; // the file under the source folder comes last
    QString file;
    const char* complaint; // a line of output matching this is a finding
};

void PrintTo(const Tool& tool, std::ostream* os) {
    *os << tool.program;
}

class DesktopTool : public ::testing::TestWithParam<Tool> {};

TEST_P(DesktopTool, FindsNothingToReport) {
    const Tool& t = GetParam();
    const QString program = QStandardPaths::findExecutable(QLatin1String(t.program));
    if (program.isEmpty())
        GTEST_SKIP() << t.program << " is not installed (Debian package " << t.package << ")";
    const Outcome r = run(program, QStringList(t.args) << kSource + '/' + t.file,
                          QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.out + r.err);
    const QRegularExpression complaint(QLatin1String(t.complaint),
                                       QRegularExpression::MultilineOption);
    EXPECT_FALSE(complaint.match(r.out + r.err).hasMatch()) << qPrintable(r.out + r.err);
}

INSTANTIATE_TEST_SUITE_P(
    Validation, DesktopTool,
    ::testing::Values(
        Tool{"DesktopEntry",
             "desktop-file-validate",
             "desktop-file-utils",
             {},
             "data/" + kId + ".desktop",
             ".+"},
        Tool{"AppStream",
             "appstreamcli",
             "appstream",
             {"validate", "--no-net"},
             "data/" + kId + ".metainfo.xml",
             "^[EWI]: "},
        Tool{"ManualPage", "groff", "groff-base", {"-man", "-ww", "-z"}, "data/orbelin.1", ".+"}),
    [](const ::testing::TestParamInfo<Tool>& param) { return std::string(param.param.test); });

// The types a file manager may ask Orbelin to open: the canonical type of every extension
// the viewer reads, and only names that are those types or their aliases.
TEST(DesktopEntry, ListsTheTypeOfEveryExtensionTheViewerReads) {
    const QString mime = QStringLiteral("/usr/share/mime");
    if (!QFile::exists(mime + "/globs") || !QFile::exists(mime + "/aliases"))
        GTEST_SKIP() << "no shared MIME database in " << qPrintable(mime);
    QHash<QString, QString> typeOfGlob, canonicalOf;
    for (const QString& line : textOf(mime + "/globs").split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (line.startsWith('#') || colon < 0) continue;
        if (!typeOfGlob.contains(line.mid(colon + 1)))
            typeOfGlob.insert(line.mid(colon + 1), line.left(colon));
    }
    for (const QString& line : textOf(mime + "/aliases").split('\n')) {
        const QStringList pair = line.split(' ');
        if (pair.size() == 2) canonicalOf.insert(pair[0].toLower(), pair[1].toLower());
    }
    const QString entry = textOf(kSource + "/data/" + kId + ".desktop");
    QSet<QString> listed;
    for (const QString& type : desktopValue(entry, "MimeType").split(';', Qt::SkipEmptyParts))
        listed.insert(type.toLower());

    QSet<QString> canonical;
    for (const char* extension :
         {"jpg", "jpeg", "gif", "bmp", "ico", "pcx", "wmf", "emf", "png", "webp", "tif", "tiff",
          "tga", "svg", "svgz", "avif", "heic", "heif", "jxl"}) {
        const QString type = typeOfGlob.value(QStringLiteral("*.") + extension);
        ASSERT_FALSE(type.isEmpty()) << "no type for ." << extension;
        canonical.insert(type);
        EXPECT_TRUE(listed.contains(type)) << extension << ": " << qPrintable(type);
    }
    for (const QString& type : listed)
        EXPECT_TRUE(canonical.contains(type) || canonical.contains(canonicalOf.value(type)))
            << qPrintable(type) << " is none of the viewer's types";

    // The software centre gets the canonical names.
    QSet<QString> provided;
    const QString metainfo = textOf(kSource + "/data/" + kId + ".metainfo.xml");
    auto it = QRegularExpression("<mediatype>([^<]+)</mediatype>").globalMatch(metainfo);
    while (it.hasNext())
        provided.insert(it.next().captured(1));
    EXPECT_EQ(provided, canonical);
}

// Every text that tells what the viewer shows names every format it shows.
TEST(Texts, EveryTextNamingTheFormatsNamesThemAll) {
    const Outcome help = run(QStringLiteral(ORBELIN_PROGRAM), {"--help"}, withoutDisplay());
    struct Case {
        const char* what;
        QString text;
    } const cases[] = {
        {"--help", help.out},
        {"the manual", textOf(kSource + "/docs/manual.html")},
        {"the manual page", textOf(kSource + "/data/orbelin.1")},
        {"the AppStream description",
         textOf(kSource + "/data/" + kId + ".metainfo.xml").section("<description>", 1)},
        {"the desktop entry", textOf(kSource + "/data/" + kId + ".desktop")},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.text.isEmpty()) << c.what;
        for (const char* format : {"JPEG", "GIF", "BMP", "ICO", "PCX", "PNG", "WebP", "TIFF", "TGA",
                                   "SVG", "AVIF", "HEIC", "JPEG XL"})
            EXPECT_TRUE(c.text.contains(QLatin1String(format))) << format << " in " << c.what;
        EXPECT_TRUE(c.text.contains("metafile")) << c.what;
    }
}

// The keys that turn pictures, save the turn and step through pages are told wherever the
// keys outside the menu are.
TEST(Texts, EveryTextOfTheKeysNamesTheTurnAndPageKeys) {
    const Outcome help = run(QStringLiteral(ORBELIN_PROGRAM), {"--help"}, withoutDisplay());
    struct Case {
        const char* what;
        QString text;
    } const cases[] = {
        {"--help", help.out},
        {"the manual", textOf(kSource + "/docs/manual.html")},
        {"the manual page", textOf(kSource + "/data/orbelin.1")},
        {"the AppStream description",
         textOf(kSource + "/data/" + kId + ".metainfo.xml").section("<description>", 1)},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.text.isEmpty()) << c.what;
        for (const char* key :
             {"Ctrl+R", "Ctrl+Shift+R", "Ctrl+S", "Ctrl+Page Down", "Ctrl+Page Up"})
            EXPECT_TRUE(c.text.contains(QLatin1String(key))) << key << " in " << c.what;
    }
}

TEST(Versions, EveryShippedFileNamesTheProjectVersion) {
    struct Case {
        QString file;
        const char* pattern; // the first match's capture is the version
    } const cases[] = {
        {"data/" + kId + ".metainfo.xml", "<release version=\"([^\"]+)\""}, // newest first
        {"data/orbelin.1", "^\\.TH ORBELIN 1 \"[^\"]*\" \"Orbelin ([^\"]+)\""},
        {"docs/manual.html", "<title>Orbelin (\\S+) manual</title>"},
        {"packaging/changelog", "^orbelin \\(([^)]+)\\)"}, // newest first
    };
    for (const Case& c : cases) {
        const auto m =
            QRegularExpression(QLatin1String(c.pattern), QRegularExpression::MultilineOption)
                .match(textOf(kSource + '/' + c.file));
        ASSERT_TRUE(m.hasMatch()) << qPrintable(c.file);
        EXPECT_EQ(m.captured(1), kVersion) << qPrintable(c.file);
    }
}

// The manual follows the English captions, and its links lead to its own sections.
TEST(Manual, NamesEveryMenuCommandAndKeepsItsLinks) {
    const QString html = textOf(kSource + "/docs/manual.html");
    ASSERT_FALSE(html.isEmpty());
    const auto english = orbelin::localisation::LanguageFile::load(kSource + "/lang/english.jez");
    ASSERT_TRUE(english);
    for (const char* key : {"meni2", "meni1", "Osvezi1", "meni4", "meni5", "Oprogramu1", "Tiskaj",
                            "Jezik", "meni3", "Izhod1"}) {
        const QString caption = english->value(QLatin1String(key));
        EXPECT_TRUE(html.contains("<td>" + caption + "</td>"))
            << key << ": " << qPrintable(caption);
    }
    QSet<QString> ids;
    auto id = QRegularExpression(" id=\"([^\"]+)\"").globalMatch(html);
    while (id.hasNext())
        ids.insert(id.next().captured(1));
    auto link = QRegularExpression(" href=\"#([^\"]+)\"").globalMatch(html);
    while (link.hasNext()) {
        const QString section = link.next().captured(1);
        EXPECT_TRUE(ids.contains(section)) << "no section " << qPrintable(section);
    }
}

// ---- the installed tree ----

// `cmake --install` of the build below /usr, into destdir.
Outcome installInto(const QString& destdir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DESTDIR", destdir);
    return run(QStringLiteral(ORBELIN_CMAKE), {"--install", ORBELIN_BINARY_DIR, "--prefix", "/usr"},
               env);
}

// The output of a program that must succeed, or a failure with what it said.
QString outputOf(const QString& program, const QStringList& args) {
    const Outcome r = run(program, args, QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(r.exitCode, 0) << qPrintable(program + ' ' + args.join(' ') + '\n' + r.err);
    return r.out;
}

TEST(Installed, StartsThroughItsLinkAndReadsItsFilesFromTheProgramFolder) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString destdir = tmp.path() + "/dest";
    const Outcome install = installInto(destdir);
    ASSERT_EQ(install.exitCode, 0) << qPrintable(install.out + install.err);

    auto under = [&](const QString& dir) {
        return QDir::isAbsolutePath(dir) ? destdir + dir : destdir + "/usr/" + dir;
    };
    const QString link = under(ORBELIN_BINDIR) + "/orbelin";
    const QString folder = under(ORBELIN_PRIVATEDIR);
    const QString data = under(ORBELIN_DATADIR);

    // Everything lands below DESTDIR and the prefix.
    for (QDirIterator it(destdir, QDir::Files | QDir::System, QDirIterator::Subdirectories);
         it.hasNext();)
        EXPECT_TRUE(it.next().startsWith(destdir + "/usr/")) << qPrintable(it.filePath());

    // A relative link, so the tree works wherever it is unpacked.
    ASSERT_TRUE(QFileInfo(link).isSymLink()) << qPrintable(link);
    EXPECT_TRUE(std::filesystem::read_symlink(link.toStdString()).is_relative());
    EXPECT_EQ(QFileInfo(link).canonicalFilePath(),
              QFileInfo(folder + "/orbelin").canonicalFilePath());
    EXPECT_TRUE(QFileInfo(folder + "/orbelin").isExecutable());

    const QStringList files{
        folder + "/slovene.jez",
        folder + "/english.jez",
        folder + "/deutsch.jez",
        folder + "/slovaski.jez",
        folder + "/slovak.jez",
        folder + "/manual.html",
        data + "/applications/" + kId + ".desktop",
        data + "/metainfo/" + kId + ".metainfo.xml",
        data + "/icons/hicolor/scalable/apps/" + kId + ".svg",
        data + "/doc/orbelin/copyright",
    };
    for (const QString& file : files)
        EXPECT_TRUE(QFileInfo(file).isFile()) << qPrintable(file);
    // Compressed as a Debian package wants them, with no time or name in the header.
    const std::pair<QString, QString> gzipped[] = {
        {under(ORBELIN_MANDIR) + "/man1/orbelin.1.gz", "data/orbelin.1"},
        {data + "/doc/orbelin/changelog.gz", "packaging/changelog"},
    };
    for (const auto& [file, source] : gzipped) {
        EXPECT_EQ(outputOf("gzip", {"-dc", file}), textOf(kSource + '/' + source))
            << qPrintable(file);
        QFile bytes(file);
        ASSERT_TRUE(bytes.open(QIODevice::ReadOnly)) << qPrintable(file);
        const QByteArray header = bytes.read(10);
        ASSERT_EQ(header.size(), 10) << qPrintable(file);
        EXPECT_EQ(header[3] & 0x08, 0) << qPrintable(file) << ": names the file";
        EXPECT_EQ(header.mid(4, 4), QByteArray(4, '\0')) << qPrintable(file) << ": has a time";
        EXPECT_EQ(header[8], 2) << qPrintable(file) << ": not at the best compression";
    }
    for (const QString& size : QStringLiteral(ORBELIN_ICON_SIZES).split(' ', Qt::SkipEmptyParts)) {
        const QString png = data + "/icons/hicolor/" + size + 'x' + size + "/apps/" + kId + ".png";
        EXPECT_EQ(QImageReader(png).size(), QSize(size.toInt(), size.toInt())) << qPrintable(png);
    }
    const QString entry = textOf(data + "/applications/" + kId + ".desktop");
    EXPECT_EQ(desktopValue(entry, "Exec"), "orbelin %F");
    EXPECT_EQ(desktopValue(entry, "Icon"), kId);

    // The AppStream file's launchable is found in the tree (skipped without the tool).
    const QString appstream = QStandardPaths::findExecutable("appstreamcli");
    if (!appstream.isEmpty()) {
        const Outcome tree = run(appstream, {"validate-tree", "--no-net", destdir},
                                 QProcessEnvironment::systemEnvironment());
        EXPECT_EQ(tree.exitCode, 0) << qPrintable(tree.out + tree.err);
    }

    const QProcessEnvironment env = reportingEnvironment(tmp.path());
    const Outcome viewer = run(link, {kPicture}, env, tmp.path());
    ASSERT_EQ(viewer.exitCode, 0) << qPrintable(viewer.err);

    const QMap<QString, QString> report = reportIn(tmp.path());
    const auto german = orbelin::localisation::LanguageFile::load(kSource + "/lang/deutsch.jez");
    ASSERT_TRUE(german);
    const QSize size = QImageReader(kPicture).size();
    EXPECT_EQ(report.value("folder"), QFileInfo(folder).canonicalFilePath() + '/');
    EXPECT_EQ(report.value("file"), kPicture);
    EXPECT_EQ(report.value("picture"),
              QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
    EXPECT_EQ(report.value("fit"), german->value("meni1"));
    EXPECT_TRUE(QFileInfo::exists(data + "/applications/" + report.value("desktop") + ".desktop"))
        << qPrintable(report.value("desktop"));
    EXPECT_FALSE(report.contains("message")) << qPrintable(report.value("message"));
}

// ---- the Debian package ----

// The first of the given programs that is not installed, named with its Debian package.
QString missingTool(std::initializer_list<std::pair<const char*, const char*>> tools) {
    for (const auto& [program, package] : tools)
        if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
            return QStringLiteral("%1 is not installed (Debian package %2)").arg(program, package);
    return {};
}

// Packs the build into folder; the package's path, or empty after a failure. The test
// packs with gzip: xz would take most of the time on a build with the sanitizers.
QString buildPackage(const QString& folder) {
    const Outcome r = run(QStringLiteral(ORBELIN_CPACK),
                          {"-G", "DEB", "--config", ORBELIN_BINARY_DIR "/CPackConfig.cmake", "-B",
                           folder, "-D", "CPACK_DEBIAN_COMPRESSION_TYPE=gzip"},
                          QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.out + r.err);
    const QStringList debs = QDir(folder).entryList({"*.deb"}, QDir::Files);
    EXPECT_EQ(debs.size(), 1) << qPrintable(debs.join(' '));
    return debs.size() == 1 ? folder + '/' + debs[0] : QString();
}

// One line per entry below the root, sorted: "mode owner path" and " -> target" for a link.
// The installed tree gives the modes and owner a package must have: root's, 0755 for folders
// and programs, 0644 for the rest.
QString installedEntries(const QString& root) {
    QStringList lines;
    for (QDirIterator it(root, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QFileInfo info(it.next());
        const QString path = info.filePath().mid(root.size() + 1);
        if (info.isSymLink())
            lines << "lrwxrwxrwx root/root " + path + " -> " +
                         QString::fromStdString(
                             std::filesystem::read_symlink(info.filePath().toStdString()));
        else if (info.isDir())
            lines << "drwxr-xr-x root/root " + path;
        else
            lines << (info.isExecutable() ? "-rwxr-xr-x" : "-rw-r--r--") + QString(" root/root ") +
                         path;
    }
    lines.sort();
    return lines.join('\n');
}

// The same lines from the package's own listing.
QString packageEntries(const QString& deb) {
    QStringList lines;
    // "drwxr-xr-x root/root 0 2026-12-15 16:10 ./usr/bin/" and "... ./usr/bin/x -> y"
    const QRegularExpression entry(R"(^(\S{10}) (\S+)\s+\d+ \S+ \S+ \./(.*?)/?( -> .*)?$)");
    for (const QString& line : outputOf("dpkg-deb", {"-c", deb}).split('\n', Qt::SkipEmptyParts)) {
        const auto m = entry.match(line);
        EXPECT_TRUE(m.hasMatch()) << qPrintable(line);
        if (m.hasMatch() && !m.captured(3).isEmpty())
            lines << m.captured(1) + ' ' + m.captured(2) + ' ' + m.captured(3) + m.captured(4);
    }
    lines.sort();
    return lines.join('\n');
}

// The control file's fields; a continued field keeps its lines.
QMap<QString, QString> controlFields(const QString& deb) {
    QMap<QString, QString> fields;
    QString last;
    for (const QString& line : outputOf("dpkg-deb", {"-f", deb}).split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(' ')) {
            fields[last] += '\n' + line;
            continue;
        }
        last = line.section(':', 0, 0);
        fields.insert(last, line.section(':', 1).trimmed());
    }
    return fields;
}

// The packages holding the shared libraries the program asks for by name.
QSet<QString> packagesOfLibraries(const QString& program) {
    QSet<QString> needed;
    auto it = QRegularExpression(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])")
                  .globalMatch(outputOf("readelf", {"-d", program}));
    while (it.hasNext())
        needed.insert(it.next().captured(1));
    EXPECT_FALSE(needed.isEmpty());

    QSet<QString> packages;
    auto found = QRegularExpression(R"(^\s*(\S+) => (/\S+))", QRegularExpression::MultilineOption)
                     .globalMatch(outputOf("ldd", {program}));
    while (found.hasNext()) {
        const auto m = found.next();
        if (!needed.remove(m.captured(1))) continue;
        // With /usr merged into /, the package may list the library under either folder.
        const QString path = m.captured(2);
        const QString other = path.startsWith("/usr/") ? path.mid(4) : "/usr" + path;
        Outcome owner;
        for (const QString& candidate : {path, other}) {
            owner = run("dpkg-query", {"-S", candidate}, QProcessEnvironment::systemEnvironment());
            if (owner.exitCode == 0) break;
        }
        EXPECT_EQ(owner.exitCode, 0) << "no package holds " << qPrintable(path);
        // "libc6:amd64: /lib/x86_64-linux-gnu/libc.so.6"
        for (const QString& name : owner.out.section(": ", 0, 0).split(", "))
            packages.insert(name.section(':', 0, 0).trimmed());
    }
    EXPECT_TRUE(needed.isEmpty()) << "not found: "
                                  << qPrintable(QStringList(needed.values()).join(' '));
    return packages;
}

// Packs the build once per test and unpacks it: files in unpacked_, control files in
// unpacked_/DEBIAN.
class Package : public ::testing::Test {
protected:
    void SetUp() override {
        if (const QString missing = missingTool(
                {{"dpkg-deb", "dpkg"}, {"dpkg-shlibdeps", "dpkg-dev"}, {"file", "file"}});
            !missing.isEmpty())
            GTEST_SKIP() << qPrintable(missing);
        ASSERT_TRUE(tmp_.isValid());
        deb_ = buildPackage(tmp_.path() + "/package");
        ASSERT_FALSE(deb_.isEmpty());
        unpacked_ = tmp_.path() + "/unpacked";
        outputOf("dpkg-deb", {"-x", deb_, unpacked_});
        outputOf("dpkg-deb", {"-e", deb_, unpacked_ + "/DEBIAN"});
        program_ = unpacked_ + "/usr/" ORBELIN_PRIVATEDIR "/orbelin";
        ASSERT_TRUE(QFileInfo(program_).isFile()) << qPrintable(program_);
    }

    QTemporaryDir tmp_;
    QString deb_;
    QString unpacked_;
    QString program_;
};

// The files of `cmake --install`, no more, with root's modes, stripped, and nothing in them,
// the control files or the program's library search path names the folders it was built in.
TEST_F(Package, HoldsWhatCmakeInstallsAndNamesNoBuildFolder) {
    const QString destdir = tmp_.path() + "/dest";
    const Outcome install = installInto(destdir);
    ASSERT_EQ(install.exitCode, 0) << qPrintable(install.out + install.err);
    EXPECT_EQ(packageEntries(deb_).toStdString(), installedEntries(destdir).toStdString());

    const QString program = "/usr/" ORBELIN_PRIVATEDIR "/orbelin";
    for (QDirIterator it(destdir, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next().mid(destdir.size());
        if (path == program || QFileInfo(it.filePath()).isSymLink()) continue;
        QFile installed(destdir + path), packed(unpacked_ + path);
        ASSERT_TRUE(installed.open(QIODevice::ReadOnly) && packed.open(QIODevice::ReadOnly))
            << qPrintable(path);
        EXPECT_TRUE(installed.readAll() == packed.readAll()) << qPrintable(path);
    }
    const QString sections = outputOf("readelf", {"-S", "-W", program_});
    EXPECT_FALSE(sections.contains(" .symtab ") || sections.contains(" .debug_info "))
        << "not stripped";

    const QByteArray folders[] = {ORBELIN_SOURCE_DIR, ORBELIN_BINARY_DIR};
    int files = 0;
    for (QDirIterator it(unpacked_, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        if (QFileInfo(file).isSymLink()) continue;
        // The sanitizers keep the source file of every check in the program, and GCC does not
        // map those names with -ffile-prefix-map; the program itself is checked in the builds
        // that are packaged for users, which have no sanitizers.
        if (ORBELIN_SANITIZED && file.fileName() == program_) continue;
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(file.fileName());
        const QByteArray bytes = file.readAll();
        ++files;
        for (const QByteArray& folder : folders)
            EXPECT_FALSE(bytes.contains(folder)) << qPrintable(file.fileName());
    }
    EXPECT_GT(files, 10);
    const QString dynamic = outputOf("readelf", {"-d", program_});
    EXPECT_FALSE(dynamic.contains("(RPATH)") || dynamic.contains("(RUNPATH)"))
        << qPrintable(dynamic);
}

TEST_F(Package, DescribesItselfDependsOnWhatTheProgramLinksAndPassesLintian) {
    const QString arch = outputOf("dpkg", {"--print-architecture"}).trimmed();
    EXPECT_EQ(QFileInfo(deb_).fileName(), "orbelin_" + kVersion + '_' + arch + ".deb");

    const QMap<QString, QString> fields = controlFields(deb_);
    const std::pair<const char*, QString> expected[] = {
        {"Package", "orbelin"},  {"Version", kVersion},    {"Architecture", arch},
        {"Section", "graphics"}, {"Priority", "optional"},
    };
    for (const auto& [field, value] : expected)
        EXPECT_EQ(fields.value(field), value) << field;
    EXPECT_TRUE(QRegularExpression("^[^<>]+ <[^@<>\\s]+@[^@<>\\s]+>$")
                    .match(fields.value("Maintainer"))
                    .hasMatch())
        << qPrintable(fields.value("Maintainer"));
    // A one-line summary, then the long description.
    const QStringList description = fields.value("Description").split('\n');
    EXPECT_GT(description.size(), 3);
    EXPECT_FALSE(description[0].isEmpty() || description[0].endsWith('.'))
        << qPrintable(description[0]);

    // Exactly the packages of the libraries the program links: dpkg-shlibdeps's answer, not a
    // list kept by hand; and Qt's image-format plugins, which it loads rather than links.
    QSet<QString> depends;
    for (const QString& item : fields.value("Depends").split(',', Qt::SkipEmptyParts))
        depends.insert(item.trimmed().section(' ', 0, 0));
    auto sorted = [](const QSet<QString>& set) {
        QStringList list = set.values();
        list.sort();
        return list.join(' ').toStdString();
    };
    EXPECT_EQ(sorted(depends),
              sorted(packagesOfLibraries(program_) + QSet<QString>{"qt6-image-formats-plugins"}));
    EXPECT_TRUE(fields.value("Depends").contains(QRegularExpression("\\blibc6 \\(>= [^)]+\\)")))
        << qPrintable(fields.value("Depends"));

    if (const QString missing = missingTool({{"lintian", "lintian"}}); !missing.isEmpty())
        GTEST_SKIP() << qPrintable(missing);
    const Outcome lintian = run("lintian", {"--fail-on", "error", "--info", deb_},
                                QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(lintian.exitCode, 0) << qPrintable(lintian.out + lintian.err);
    EXPECT_FALSE(QRegularExpression("^E: ", QRegularExpression::MultilineOption)
                     .match(lintian.out)
                     .hasMatch())
        << qPrintable(lintian.out);
    // Warnings do not fail the test, but they show in its log.
    std::cout << qPrintable(lintian.out);
}

} // namespace
