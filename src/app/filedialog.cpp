/*
 * Implements FileDialog. Execute records what it offers into a process-wide hook, takes its answer
 * from a name queued with setNextFileName or from a modal QFileDialog, and stores a non-empty
 * answer in m_fileName, where the next use starts. The hook is one function-local static that
 * every instance shares. With ExecutablesFirst set, a proxy model hides files that may not be
 * executed while the first name filter is chosen.
 */
#include "app/filedialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>
#include <optional>

#include "app/dialogframe.h"

namespace paper {

namespace {

// State of the test hook: the one-shot answer, what the last Execute started with, and the number
// of Execute calls since resetHook.
struct Hook {
    std::optional<QString> next;
    QString offeredFileName;
    QString offeredFolder;
    int count = 0;
};

Hook& hook() {
    static Hook h;
    return h;
}

// Lets through every folder, and files only while they may be executed, when switched on.
class ExecutableFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void setOn(bool on) {
        if (on == m_on) return;
        m_on = on;
        invalidateFilter();
    }

protected:
    // When switched on, a row stays if it is a folder or an executable file; a source model that
    // is not a QFileSystemModel filters nothing.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        if (!m_on) return true;
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files) return true;
        const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
        return info.isDir() || info.isExecutable();
    }

private:
    bool m_on = true;
};

}  // namespace

FileDialog::FileDialog(QObject* parent) : QObject(parent) {}

QStringList FileDialog::nameFiltersFor(const QString& filter) {
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Walks the parts in pairs and stops before an unpaired last part: "exe|*.exe;*.com|odd" gives
    // the single entry "exe (*.exe *.com)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        result << QStringLiteral("%1 (%2)").arg(parts.at(i), patterns.simplified());
    }
    return result;
}

QString FileDialog::startFolder() const {
    // The offered file's folder wins over InitialDir. The path goes to forward separators so
    // QFileInfo can split it, then back to native ones.
    if (!m_fileName.isEmpty())
        return QDir::toNativeSeparators(
            QFileInfo(QDir::fromNativeSeparators(m_fileName)).absolutePath());
    return m_initialDir;
}

bool FileDialog::Execute(QWidget* parent) {
    Hook& h = hook();
    ++h.count;
    h.offeredFileName = m_fileName;
    h.offeredFolder = startFolder();

    QString chosen;
    // The queued answer is used up here, so the following Execute shows the real dialog again.
    if (h.next) {
        chosen = *h.next;
        h.next.reset();
    } else {
        QFileDialog dialog(parent);
        dialog.setObjectName(QStringLiteral("FileDialog"));
        dialog.setWindowFlags(kDialogFrame);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::AnyFile);
        const QStringList filters = nameFilters();
        if (!filters.isEmpty()) dialog.setNameFilters(filters);
        dialog.setDefaultSuffix(m_defaultExt);
        if (m_executablesFirst) {
            // The desktop's own dialog would not take the filter model.
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            auto* executables = new ExecutableFilter(&dialog);
            dialog.setProxyModel(executables);
            QObject::connect(
                &dialog, &QFileDialog::filterSelected, executables,
                [executables, filters](const QString& chosenFilter) {
                    // The proxy starts switched on, to match the first entry, which the dialog
                    // starts with; choosing any other entry lists files by pattern alone.
                    executables->setOn(!filters.isEmpty() && chosenFilter == filters.first());
                });
        }
        if (const QString folder = startFolder(); !folder.isEmpty()) dialog.setDirectory(folder);
        if (!m_fileName.isEmpty())
            dialog.selectFile(QFileInfo(QDir::fromNativeSeparators(m_fileName)).fileName());
        if (dialog.exec() != QDialog::Accepted) return false;
        const QStringList files = dialog.selectedFiles();
        if (!files.isEmpty()) chosen = QDir::toNativeSeparators(files.first());
    }
    // An empty answer, from the hook or from an accepted dialog with no selection, counts as
    // cancelled and leaves FileName as it was.
    if (chosen.isEmpty()) return false;
    m_fileName = chosen;
    return true;
}

void FileDialog::setNextFileName(const QString& name) { hook().next = name; }

void FileDialog::clearNextFileName() { hook().next.reset(); }

bool FileDialog::hasNextFileName() { return hook().next.has_value(); }

QString FileDialog::lastOfferedFileName() { return hook().offeredFileName; }

QString FileDialog::lastOfferedFolder() { return hook().offeredFolder; }

int FileDialog::executeCount() { return hook().count; }

// Replaces the whole state, so a queued name is dropped as well.
void FileDialog::resetHook() { hook() = Hook(); }

}  // namespace paper
