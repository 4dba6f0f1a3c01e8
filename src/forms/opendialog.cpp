/*
 * Runs a file-open dialog that remembers the file chosen last, together with a process-wide test
 * hook. Execute first records what it offers and counts the run in the shared Hook. It then takes
 * a queued name from the hook, or it runs a QFileDialog built from the filter, default extension
 * and start folder. A non-empty result becomes FileName. The static hook functions set, clear and
 * read that shared state.
 */
#include "forms/opendialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <optional>

namespace paper {

namespace {

// One record for the whole process: the queued answer, what the last Execute offered, and how many
// times Execute ran.
struct Hook {
    std::optional<QString> next;
    QString offeredFileName;
    QString offeredFolder;
    int count = 0;
};

Hook& hook()
{
    static Hook h;
    return h;
}

}  // namespace

OpenDialog::OpenDialog(QObject* parent) : QObject(parent) {}

QStringList OpenDialog::nameFiltersFor(const QString& filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Parts are read in pairs, so a trailing description without a pattern is dropped;
    // "exe|*.exe;*.com" gives "exe (*.exe *.com)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        result << QStringLiteral("%1 (%2)").arg(parts.at(i), patterns.simplified());
    }
    return result;
}

QString OpenDialog::systemRootFolder()
{
#ifdef Q_OS_WIN
    return QStringLiteral("c:\\");
#else
    return QStringLiteral("/");
#endif
}

QString OpenDialog::startFolder() const
{
    // A file chosen before brings the dialog back to its folder.
    if (!m_fileName.isEmpty()) return QDir::toNativeSeparators(QFileInfo(m_fileName).absolutePath());
    return m_initialDir;
}

bool OpenDialog::Execute(QWidget* parent)
{
    Hook& h = hook();
    // The count and offered values are recorded before the hook is checked, so runs the hook
    // answers are counted too.
    ++h.count;
    h.offeredFileName = m_fileName;
    h.offeredFolder = startFolder();

    QString chosen;
    if (h.next) {
        chosen = *h.next;
        // A queued name answers one Execute only.
        h.next.reset();
    } else {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // Neither the file nor its folder has to exist.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters(nameFilters());
        dialog.setDefaultSuffix(m_defaultExt);
        dialog.setDirectory(startFolder());
        if (!m_fileName.isEmpty()) dialog.selectFile(QFileInfo(m_fileName).fileName());
        // A cancelled dialog leaves FileName as it was.
        if (dialog.exec() != QDialog::Accepted) return false;
        const QStringList files = dialog.selectedFiles();
        if (!files.isEmpty()) chosen = QDir::toNativeSeparators(files.first());
    }
    // An empty choice, whether from the hook or from the dialog, counts as cancelled.
    if (chosen.isEmpty()) return false;
    m_fileName = chosen;
    return true;
}

void OpenDialog::setNextFileName(const QString& name) { hook().next = name; }

void OpenDialog::clearNextFileName() { hook().next.reset(); }

bool OpenDialog::hasNextFileName() { return hook().next.has_value(); }

QString OpenDialog::lastOfferedFileName() { return hook().offeredFileName; }

QString OpenDialog::lastOfferedFolder() { return hook().offeredFolder; }

int OpenDialog::executeCount() { return hook().count; }

// Clears the count, the offered values and any queued name together.
void OpenDialog::resetHook() { hook() = Hook(); }

}  // namespace paper
