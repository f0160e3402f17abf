/*
 * Names the Qt application, registers the picture formats and gives the command-line arguments to
 * the main form before running the event loop.
 */
#include "app/main_window.h"
#include "platform/graphics/graphics.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
#ifdef Q_OS_LINUX
    // Tested before QApplication is constructed, because Qt aborts the process when no platform
    // plugin can start.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "orbelin: no display to show the window on (DISPLAY and "
                             "WAYLAND_DISPLAY are unset)\n");
        return 1;
    }
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orbelin"));
    QApplication::setOrganizationName(QStringLiteral("Kelvaro"));
    QApplication::setApplicationDisplayName(orbelin::kApplicationTitle);

    orbelin::RegisterPictureFormats();

    // Declared before the form, which holds its address, so it is destroyed after it.
    orbelin::QtMessageBoxes boxes;
    QStringList args = QApplication::arguments();
    args.removeFirst();
    orbelin::TForm1 form(args, &boxes);
    form.show();
    return QApplication::exec();
}
