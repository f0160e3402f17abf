#pragma once
// Message boxes behind an interface, so tests can script the answers and read what was shown.

#include <QString>

#include <memory>

class QDialog;
class QMessageBox;
class QWidget;

namespace orbelin {

enum class MsgButtons { OK, OKCancel };
enum class MsgIcon { None, Information, Question, Warning, Error };
enum class MsgResult { OK, Cancel };

class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    virtual MsgResult show(QWidget* owner, const QString& text, const QString& caption,
                           MsgButtons buttons, MsgIcon icon) = 0;
    // Shows a dialog modally and returns its result; tests script it like a box.
    virtual int showModal(QDialog& dialog);
};

// The real boxes, modal, over QMessageBox.
class QtMessageBoxes : public MessageBoxes {
public:
    MsgResult show(QWidget* owner, const QString& text, const QString& caption, MsgButtons buttons,
                   MsgIcon icon) override;
    // The box show() runs, not shown yet.
    static std::unique_ptr<QMessageBox> makeBox(QWidget* owner, const QString& text,
                                                const QString& caption, MsgButtons buttons,
                                                MsgIcon icon);
};

// The application title used as the caption of plain boxes.
inline const QString kApplicationTitle = QStringLiteral("Orbelin 2.0");

} // namespace orbelin
