#include "app/application.h"

#include <QMessageBox>
#include <cstdio>

#include "app/askconfirm.h"
#include "app/conflictdialog.h"
#include "controls/confirm.h"
#include "controls/failure.h"
#include "storage/dberror.h"

namespace paper {

namespace {

bool g_handlerInstalled = false;
int g_failureCount = 0;
QString g_lastFailure;

void report(const QString& message) {
    ++g_failureCount;
    g_lastFailure = message;
    if (g_handlerInstalled) {
        // Discarded: no box, no sound; written to standard error so that nothing fails unseen.
        std::fprintf(stderr, "paper: %s\n", message.toLocal8Bit().constData());
        std::fflush(stderr);
        return;
    }
    QMessageBox::critical(nullptr, Application::title(), message);
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        handleFailure(failure);
    } catch (...) {
        handleUnknownFailure();
    }
    return false;
}

void Application::installFailureHandler() { g_handlerInstalled = true; }

void Application::connectControls() {
    paper::setConfirmFunction(AskConfirm);
    paper::setFailureFunction(
        [](std::exception_ptr failure) { guarded([&] { std::rethrow_exception(failure); }); });
    ConflictDialog::install();
}

bool Application::failureHandlerInstalled() { return g_handlerInstalled; }

void Application::handleFailure(const std::exception& failure) {
    // The user has answered this one already.
    if (dynamic_cast<const Abort*>(&failure)) return;
    report(QString::fromUtf8(failure.what()));
}

void Application::handleUnknownFailure() { report(QStringLiteral("Unknown failure")); }

QString Application::title() { return QCoreApplication::applicationName(); }

void Application::setTitle(const QString& title) {
    // The application name, not the display name: Qt would append a display name to the
    // caption of every other window (the confirmation box must read "Confirm" alone).
    QCoreApplication::setApplicationName(title);
}

int Application::failureCount() { return g_failureCount; }

QString Application::lastFailureMessage() { return g_lastFailure; }

}  // namespace paper
