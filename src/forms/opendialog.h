#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QWidget;

namespace paper {

// A file-open dialog kept as a component of a window. It holds its settings and the file
// chosen last, which it offers again on the next use for as long as it lives.
class OpenDialog : public QObject {
    Q_OBJECT
public:
    explicit OpenDialog(QObject* parent = nullptr);

    // Appended by the dialog to a name typed without an extension ("exe").
    QString DefaultExt() const { return m_defaultExt; }
    void setDefaultExt(const QString& ext) { m_defaultExt = ext; }
    // Pairs of description and pattern separated by "|": "exe|*.exe".
    QString Filter() const { return m_filter; }
    void setFilter(const QString& filter) { m_filter = filter; }
    // The folder shown while no file has been chosen yet.
    QString InitialDir() const { return m_initialDir; }
    void setInitialDir(const QString& dir) { m_initialDir = dir; }
    // The file chosen last (full path, native separators); offered on the next use.
    QString FileName() const { return m_fileName; }
    void setFileName(const QString& name) { m_fileName = name; }

    // The filter in the form that QFileDialog takes: "exe (*.exe)".
    QStringList nameFilters() const { return nameFiltersFor(m_filter); }
    static QStringList nameFiltersFor(const QString& filter);

    // The root folder of the system: "c:\" on Windows, "/" elsewhere.
    static QString systemRootFolder();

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
    QString startFolder() const;

    QString m_defaultExt;
    QString m_filter;
    QString m_initialDir;
    QString m_fileName;
};

}  // namespace paper
