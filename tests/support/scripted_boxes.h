#pragma once
// Message boxes that answer from a script and remember what they showed.

#include "platform/services/message_boxes.h"

#include <QList>
#include <QString>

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

    MsgResult Show(QWidget*, const QString& text, const QString& caption, MsgButtons buttons,
                   MsgIcon icon) override {
        shown.append({text, caption, buttons, icon});
        return answers.isEmpty() ? MsgResult::OK : answers.takeFirst();
    }
    QStringList texts() const {
        QStringList t;
        for (const ShownBox& b : shown) t << b.text;
        return t;
    }
};

} // namespace orbelin::testing
