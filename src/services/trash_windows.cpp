// The recycle bin, through Qt's own use of the shell's file operation with undo allowed.
#include "services/trash.h"

#include <QFile>

namespace orbelin {

TrashOutcome moveToTrash(const QString& path, const QDateTime&) {
    TrashOutcome out;
    QFile file(path);
    if (path.isEmpty() || !file.moveToTrash()) {
        out.error = file.errorString();
        return out;
    }
    out.ok = true;
    return out;
}

} // namespace orbelin
