/*
 * Runs the file-open dialog, or takes a one-shot answer set by a test instead. The answer, the
 * last offered name and the run count live in file-local statics shared by every instance.
 */
#include "documents/documentfiledialog.h"

#include <QDir>
#include <QFileDialog>
#include <optional>

namespace paper {

namespace {

std::optional<QString>& nextAnswer()
{
    static std::optional<QString> answer;
    return answer;
}

QString g_lastOffered;
int g_executeCount = 0;

}  // namespace

DocumentFileDialog::DocumentFileDialog(QObject* parent) : QObject(parent) {}

bool DocumentFileDialog::Execute(QWidget* parent)
{
    ++g_executeCount;
    g_lastOffered = m_fileName;
    QString chosen;
    // The preset answer is used once and then reset. An empty answer counts as a cancel.
    if (nextAnswer()) {
        chosen = *nextAnswer();
        nextAnswer().reset();
    } else {
        QFileDialog dialog(parent);
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (!m_fileName.isEmpty()) dialog.selectFile(m_fileName);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().constFirst();
    }
    // A cancel leaves FileName as it was, so the same file is offered next time.
    if (chosen.isEmpty()) return false;
    m_fileName = QDir::toNativeSeparators(chosen);
    return true;
}

void DocumentFileDialog::setNextFileName(const QString& name) { nextAnswer() = name; }

void DocumentFileDialog::clearNextFileName() { nextAnswer().reset(); }

QString DocumentFileDialog::lastOfferedFileName() { return g_lastOffered; }

int DocumentFileDialog::executeCount() { return g_executeCount; }

}  // namespace paper
