#include "app/application_identity.h"
#include "app/main_window.h"
#include "app/program_folder.h"
#include "core/file_path.h"
#include "core/main_thread.h"
#include "core/work_pool.h"
#include "services/message_boxes.h"
#include "viewing/viewing_controller.h"
#include "widgets/picture_view.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kVersionLine[] = "Orbelin " ORBELIN_VERSION "\n";

// Answered before any window exists, so they need no display.
int answerOption(int argc, char** argv) {
    if (std::strcmp(argv[1], "--version") == 0) {
        std::fputs(kVersionLine, stdout);
        return 0;
    }
    QCoreApplication core(argc, argv); // for the program's folder; needs no display
    const QByteArray manual =
        (orbelin::programFolder() + QStringLiteral("manual.html")).toLocal8Bit();
    std::printf("Usage: orbelin [--colour PROFILE.icc|screen|none] [FILE]\n"
                "       orbelin --help | --version\n"
                "\n"
                "Shows pictures beside a file panel: JPEG, GIF, BMP, ICO, PCX, PNG, WebP,\n"
                "TIFF, TGA, SVG, AVIF, HEIC, JPEG XL and Windows metafiles (WMF and EMF).\n"
                "FILE, when it names an existing file, is opened at the start; a folder is\n"
                "listed and its first picture shown; any other parameter is ignored.\n"
                "\n"
                "Every command is in the menu under the right mouse button. Outside it:\n"
                "Ctrl+O opens a picture through a file dialog; Right, Space, Left and\n"
                "Backspace step through the list; Ctrl+C copies the picture and\n"
                "Ctrl+Shift+C its path; F11 is full screen; Ctrl+0 fits the picture and\n"
                "Ctrl+1 shows it at 100 %%; Ctrl+R turns it clockwise and Ctrl+Shift+R\n"
                "back, and Ctrl+S saves the turn into its file without loss (a JPEG, or\n"
                "a TIFF that stores an EXIF orientation); Ctrl+Page Down and Ctrl+Page Up\n"
                "step through the pages of a multi-page TIFF. The file panel widens by\n"
                "dragging its left edge.\n"
                "\n"
                "  --colour P  show colours for the profile file P instead of the screen's\n"
                "              own profile; \"screen\" the screen's (sRGB without one);\n"
                "              \"none\" the pixels as stored; for this run, over the setting\n"
                "  --help      print this text and exit\n"
                "  --version   print the version and exit\n"
                "\n"
                "Settings: $XDG_CONFIG_HOME/Kelvaro/Orbelin.conf"
                " (by default ~/.config/Kelvaro/Orbelin.conf)\n"
                "Manual:   %s\n",
                manual.constData());
    return 0;
}

// Only the first parameter can be an option; a file of that name opens as ./--help.
bool isOption(int argc, char** argv) {
    return argc > 1 &&
           (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "--version") == 0);
}

// ORBELIN_TEST_REPORT=<file> serves the installation test only: once the start-up steps
// have run, the program writes what it opened and where it found its files into <file> and
// ends. Nothing else changes; when the variable is unset this is never called.
void reportAndQuit(orbelin::MainWindow& window, const QString& reportFile) {
    auto* poll = new QTimer(&window);
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, reportFile, poll] {
        if (!window.startedUp()) return;
        poll->stop();
        QFile file(reportFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            QTextStream out(&file);
            auto* view = window.findChild<orbelin::PictureView*>(QStringLiteral("pictureView"));
            auto* fit = window.findChild<QAction*>(QStringLiteral("fitAction"));
            out << "folder=" << orbelin::programFolder() << '\n'
                << "file=" << window.viewing().currentFileName() << '\n'
                << "picture=" << view->picture().Width() << 'x' << view->picture().Height() << '\n'
                << "fit=" << fit->text().section(u'\t', 0, 0) << '\n'
                << "desktop=" << QGuiApplication::desktopFileName() << '\n';
            // A message left open (a missing language file, say) is part of the answer.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                out << "message=" << box->text() << '\n';
        }
        QCoreApplication::exit(0); // leaves any open message box's loop too
    });
    poll->start();
}

} // namespace

int main(int argc, char** argv) {
    if (isOption(argc, argv)) return answerOption(argc, argv);
#ifdef Q_OS_LINUX
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "orbelin: no display to show the window on (DISPLAY and "
                             "WAYLAND_DISPLAY are unset)\n");
        return 1;
    }
#endif
    QApplication app(argc, argv);
    orbelin::describeApplication();

    orbelin::registerPictureFormats();

    orbelin::QtMessageBoxes boxes;
    // From argv's bytes, as QApplication left them: a file name need not be UTF-8.
    QStringList arguments;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--colour") == 0) {
        const QString chosen = orbelin::filePathFromBytes(argv[2]);
        orbelin::MainWindow::OverrideColourSource(
            chosen == QLatin1String("none")     ? orbelin::settings::ColourSource::Off
            : chosen == QLatin1String("screen") ? orbelin::settings::ColourSource::Screen
                                                : orbelin::settings::ColourSource::File,
            chosen);
        first = 3;
    }
    for (int i = first; i < argc; ++i)
        arguments << orbelin::filePathFromBytes(argv[i]);
    int code = 0;
    {
        orbelin::MainWindow window(arguments, &boxes, orbelin::programFolder());
        const QString reportFile = qEnvironmentVariable("ORBELIN_TEST_REPORT");
        if (!reportFile.isEmpty()) reportAndQuit(window, reportFile);
        window.show();
        code = QApplication::exec();
    }
    // A decode the window abandoned may still run on the pool: it ends before the libraries
    // it runs in are torn down, and what it handed to the main thread goes with them.
    orbelin::workpool::WaitForDone();
    orbelin::mainthread::Drain();
    return code;
}
