/*
 * Asks Qt for the executable's directory and adds a slash unless one is there.
 */
#include "app/program_folder.h"

#include <QCoreApplication>

namespace orbelin {

QString programFolder() {
    QString folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

} // namespace orbelin
