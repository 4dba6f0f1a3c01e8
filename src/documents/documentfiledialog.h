#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace paper {

// The file-open dialog of the document window (all default settings). It offers the file
// chosen last with it again on the next use.
class DocumentFileDialog : public QObject {
    Q_OBJECT
public:
    explicit DocumentFileDialog(QObject* parent = nullptr);

    // The file chosen last (full path, native separators).
    QString FileName() const { return m_fileName; }
    void setFileName(const QString& name) { m_fileName = name; }

    // Shows the dialog modally; true when a file was chosen, which is then in FileName.
    bool Execute(QWidget* parent = nullptr);

    // Test hook: the next Execute (one only) returns at once as if the user had chosen this
    // name; an empty name stands for a cancelled dialog.
    static void setNextFileName(const QString& name);
    static void clearNextFileName();
    // The file that the last Execute offered.
    static QString lastOfferedFileName();
    // How many times Execute ran.
    static int executeCount();

private:
    QString m_fileName;
};

}  // namespace paper
