// bench_listing [RUNS] [SIZES...]
// The file list over folders of 1,000, 10,000 and 100,000 empty files of mixed extensions
// (six in ten under the default picture mask), made under a temporary folder and removed at the
// end. Times, best and median of RUNS (default 5), with the list shown and its layout done:
//   first fill        a new list entering the folder with the default mask
//   refresh unchanged the refresh the program runs at every activation, folder unchanged
//   refresh +1 file   the same after one file was added
//   re-read unchanged a refresh that must read the folder again although nothing changed
//                     (a folder changed in the last two seconds, or on a file system whose
//                     stamps are not relied on)
//   QDir fill         the list as first written (QDir name filters, QString sort, clear + fill)
// against `ls -1 DIR` (sorted by name; this coreutils has no --sort=name, name is the default)
// and `ls -f DIR` (unsorted), each spawned with its output to /dev/null.
#include "widgets/file_panel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
const QString kMask = QStringLiteral("*.jpg;*.bmp;*.ico;*.pcx;*.gif");

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double timed(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return msSince(start);
}

// Lets the list lay out and paint, as the event loop does after the call returns.
void settle() {
    QApplication::processEvents();
}

bool makeFolder(const QString& folder, int count) {
    if (!QDir().mkpath(folder)) return false;
    static const char* const extensions[] = {"jpg", "JPG", "bmp", "gif", "txt",
                                             "png", "pcx", "doc", "ico", "dat"};
    std::vector<int> order(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        order[std::size_t(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(12345));
    for (int i = 0; i < count; ++i) {
        const int n = order[std::size_t(i)];
        const QString name = QStringLiteral("IMG_%1_%2.%3")
                                 .arg(n, 6, 10, QChar('0'))
                                 .arg(QChar('a' + n % 26))
                                 .arg(QLatin1String(extensions[n % 10]));
        const int fd = ::open(QFile::encodeName(folder + '/' + name).constData(),
                              O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) return false;
        ::close(fd);
    }
    return true;
}

double spawnLs(const char* option, const QString& folder) {
    const QByteArray dir = QFile::encodeName(folder);
    char* argv[] = {const_cast<char*>("ls"), const_cast<char*>(option),
                    const_cast<char*>(dir.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "ls", &actions, nullptr, argv, environ) == 0) waitpid(pid, &status, 0);
    const double ms = msSince(start);
    posix_spawn_file_actions_destroy(&actions);
    return ms;
}

// The list as first written, for comparison.
void qdirFill(QListWidget& list, const QString& folder) {
    QDir dir(folder);
    QStringList filters;
    for (const QString& m : kMask.split(';', Qt::SkipEmptyParts))
        filters << m.trimmed();
    dir.setNameFilters(filters);
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    list.setUpdatesEnabled(false);
    list.clear();
    list.addItems(names);
    list.setCurrentRow(-1);
    list.setUpdatesEnabled(true);
}

// The program's refresh: note the index, re-read, select it again.
void refresh(orbelin::FileList& list) {
    const int index = list.itemIndex();
    list.reread();
    list.setItemIndex(index);
}

struct Series {
    std::vector<double> ms;
    double best() const { return *std::min_element(ms.begin(), ms.end()); }
    double median() const {
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        return s.size() % 2 ? s[s.size() / 2] : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
    }
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty()) sizes = {1000, 10000, 100000};

    QTemporaryDir temp;
    if (!temp.isValid()) return 1;
    std::map<int, QString> folders;
    for (const int n : sizes) {
        folders[n] = temp.filePath(QString::number(n));
        if (!makeFolder(folders[n], n)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(folders[n]));
            return 1;
        }
    }
    if (!orbelin::folderStampsAreReliable(temp.path()))
        std::printf("note: %s is on a file system whose stamps are not relied on; every refresh "
                    "reads the folder\n",
                    qPrintable(temp.path()));
    // A folder changed in the last two seconds is always read again; let the new ones settle.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));

    std::map<int, std::map<std::string, Series>> results;
    std::map<int, std::unique_ptr<orbelin::FileList>> kept;
    for (int run = 0; run < runs; ++run) {
        for (const int n : sizes) {
            auto& r = results[n];
            const QString& folder = folders[n];
            r["ls -1"].ms.push_back(spawnLs("-1", folder));
            r["ls -f"].ms.push_back(spawnLs("-f", folder));
            {
                QListWidget old;
                old.setUniformItemSizes(true);
                old.resize(120, 600);
                old.show();
                settle();
                r["QDir fill"].ms.push_back(timed([&] {
                    qdirFill(old, folder);
                    settle();
                }));
            }
            auto list = std::make_unique<orbelin::FileList>();
            list->resize(120, 600);
            list->setNameMask(kMask);
            list->show();
            settle();
            r["first fill"].ms.push_back(timed([&] {
                list->setDirectory(folder);
                settle();
            }));
            list->setItemIndex(list->count() / 2);
            r["refresh unchanged"].ms.push_back(timed([&] {
                refresh(*list);
                settle();
            }));
            if (!list->reusedListing()) std::printf("note: the unchanged %d were read again\n", n);
            kept[n] = std::move(list);
        }
    }
    // Each change makes its folder recent, so these come after every unchanged refresh.
    for (int run = 0; run < runs; ++run) {
        for (const int n : sizes) {
            auto& r = results[n];
            auto& list = *kept[n];
            const QString added = folders[n] + QStringLiteral("/added-%1.jpg").arg(run);
            const int fd = ::open(QFile::encodeName(added).constData(), O_WRONLY | O_CREAT, 0644);
            ::close(fd);
            const int before = list.count();
            r["refresh +1 file"].ms.push_back(timed([&] {
                refresh(list);
                settle();
            }));
            if (list.count() != before + 1) std::printf("error: the added file is not listed\n");
            r["re-read unchanged"].ms.push_back(timed([&] {
                refresh(list);
                settle();
            }));
        }
    }

    const char* rowsInOrder[] = {"first fill",
                                 "refresh unchanged",
                                 "refresh +1 file",
                                 "re-read unchanged",
                                 "QDir fill",
                                 "ls -1",
                                 "ls -f"};
    std::printf("%d runs; ms best / median; ratio = best / best of ls -1 (and of ls -f)\n", runs);
    for (const int n : sizes) {
        auto& r = results[n];
        std::printf("\n%d files (%d listed under the picture mask)\n", n, kept[n]->count());
        for (const char* name : rowsInOrder) {
            const Series& s = r[name];
            std::printf("  %-18s %9.3f / %9.3f   x%6.3f  (x%6.3f)\n", name, s.best(), s.median(),
                        s.best() / r["ls -1"].best(), s.best() / r["ls -f"].best());
        }
    }
    kept.clear();
    return 0;
}
