/*
 * Runs Qt's modal print dialog on the caller's printer and reports whether the user accepted.
 */
#include "printing/print_dialog.h"

#include <QPrintDialog>
#include <QPrinter>

namespace orbelin {

bool QtPrintDialog::exec(QPrinter& printer, QWidget* owner) {
    QPrintDialog dialog(&printer, owner);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace orbelin
