#pragma once
// Message boxes that answer from a script and remember what they showed.

#include "services/message_boxes.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace orbelin::testing {

struct ShownBox {
    QString text, caption;
    MsgButtons buttons;
    MsgIcon icon;
};

class ScriptedBoxes : public MessageBoxes {
public:
    QList<ShownBox> shown;
    QList<MsgResult> answers; // taken in order; OK when the script has run out
    std::function<void()> onShow;

    MsgResult show(QWidget*, const QString& text, const QString& caption, MsgButtons buttons,
                   MsgIcon icon) override {
        shown.append({text, caption, buttons, icon});
        if (onShow) onShow(); // what happens while the box is open
        return answers.isEmpty() ? MsgResult::OK : answers.takeFirst();
    }
    // Dialogs shown modally, by object name; onDialog runs in place of the modal loop
    // and gives the result (Accepted when unset).
    QStringList dialogs;
    std::function<int(QDialog&)> onDialog;

    int showModal(QDialog& dialog) override {
        dialogs.append(dialog.objectName());
        return onDialog ? onDialog(dialog) : int(QDialog::Accepted);
    }

    QStringList texts() const {
        QStringList t;
        for (const ShownBox& b : shown)
            t << b.text;
        return t;
    }
};

} // namespace orbelin::testing
