#include "printing/print_dialog.h"

#include <QPrintDialog>
#include <QPrinter>

namespace orbelin {

bool QtPrintDialog::Execute(QPrinter& printer, QWidget* owner) {
    QPrintDialog dialog(&printer, owner);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace orbelin
