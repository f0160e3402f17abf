#pragma once
// The print dialog behind an interface, so tests can choose the printer and its settings.

class QPrinter;
class QWidget;

namespace orbelin {

class PrintDialog {
public:
    virtual ~PrintDialog() = default;
    // Shows the dialog for printer; true when the user confirmed, with the chosen printer
    // and its settings made current in printer.
    virtual bool exec(QPrinter& printer, QWidget* owner) = 0;
};

// The platform's standard print dialog, with its default options.
class QtPrintDialog : public PrintDialog {
public:
    bool exec(QPrinter& printer, QWidget* owner) override;
};

} // namespace orbelin
