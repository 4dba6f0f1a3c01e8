#pragma once

#include <QDialog>
#include <QList>

#include "cursor/postconflict.h"

class QRadioButton;

namespace paper {

// The question after a post that someone else's change refused. For a changed row: per column,
// the value this window read, the value stored now and the value the user typed, with a choice
// between the user's value and the stored one; 存檔 posts with those choices. For a row deleted
// elsewhere: store the row again as a new one, or drop the change. Esc (繼續編輯) changes
// nothing and the edit stays.
class ConflictDialog : public QDialog {
    Q_OBJECT
public:
    explicit ConflictDialog(const PostConflict& conflict, QWidget* parent = nullptr);

    // What the user chose; KeepEditing until a button decided otherwise.
    ConflictAnswer answer() const;

    // Shows the dialog modally over the active window and returns the answer.
    static ConflictAnswer ask(const PostConflict& conflict);
    // Makes every conflicting post ask through this dialog.
    static void install();

    // How a stored value reads in the dialog.
    static QString shown(const QVariant& value);

private:
    void buildChanged(const PostConflict& conflict);
    void buildDeleted();
    void finish(ConflictAnswer::Kind kind);

    ConflictAnswer::Kind m_kind = ConflictAnswer::Kind::KeepEditing;
    QList<QRadioButton*> m_theirs;
};

}  // namespace paper
