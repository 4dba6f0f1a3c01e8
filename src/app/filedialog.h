#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

namespace paper {

// A file-open dialog kept as a component of a window and set up by it. It holds its settings
// and the file chosen last, which it offers again on the next use for as long as it lives.
// Neither the chosen file nor its folder has to exist.
class FileDialog : public QObject {
    Q_OBJECT
public:
    explicit FileDialog(QObject* parent = nullptr);

    // Appended by the dialog to a name typed without an extension ("exe"); empty: nothing.
    QString DefaultExt() const { return m_defaultExt; }
    void setDefaultExt(const QString& ext) { m_defaultExt = ext; }
    // Pairs of description and pattern separated by "|": "exe|*.exe".
    QString Filter() const { return m_filter; }
    void setFilter(const QString& filter) { m_filter = filter; }
    // The folder shown while no file is offered.
    QString InitialDir() const { return m_initialDir; }
    void setInitialDir(const QString& dir) { m_initialDir = dir; }
    // The file chosen last (full path, native separators); offered on the next use, in its
    // folder. A window may set it to offer another file.
    QString FileName() const { return m_fileName; }
    void setFileName(const QString& name) { m_fileName = name; }
    // With the first filter entry chosen, only files that may be executed are listed (with
    // every folder); the other entries list by their patterns alone. A file name pattern
    // cannot say "executable", so the dialog filters on the file's permissions itself.
    bool ExecutablesFirst() const { return m_executablesFirst; }
    void setExecutablesFirst(bool on) { m_executablesFirst = on; }

    // The filter in the form that QFileDialog takes: "exe (*.exe)".
    QStringList nameFilters() const { return nameFiltersFor(m_filter); }
    static QStringList nameFiltersFor(const QString& filter);

    // The folder the next use starts in: the offered file's, otherwise InitialDir.
    QString startFolder() const;

    // Shows the dialog modally. True when a file was chosen; it is then in FileName.
    bool Execute(QWidget* parent = nullptr);

    // Test hook: the next Execute returns at once, without a dialog, as if the dialog had
    // returned this name; an empty name stands for a cancelled dialog.
    static void setNextFileName(const QString& name);
    static void clearNextFileName();
    static bool hasNextFileName();
    // What the last Execute started with (answered by the hook or by the user), and how many
    // times Execute ran since the last reset.
    static QString lastOfferedFileName();
    static QString lastOfferedFolder();
    static int executeCount();
    static void resetHook();

private:
    QString m_defaultExt;
    QString m_filter;
    QString m_initialDir;
    QString m_fileName;
    bool m_executablesFirst = false;
};

}  // namespace paper
