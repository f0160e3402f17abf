#include "app/application_identity.h"

#include <QApplication>
#include <QIcon>

namespace orbelin {

void describeApplication() {
    QApplication::setApplicationName(QStringLiteral("Orbelin"));
    QApplication::setOrganizationName(QStringLiteral("Kelvaro"));
    QApplication::setApplicationVersion(QStringLiteral(ORBELIN_VERSION));
    // The desktop entry's id: docks and task bars match the window to the installed entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(ORBELIN_APP_ID));
}

void setApplicationIcon() {
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(ORBELIN_APP_ID)));
}

} // namespace orbelin
