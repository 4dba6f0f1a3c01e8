#include "app/application.h"

#include <QStringList>
#include <QThread>
#include <vector>

#include "app/askconfirm.h"
#include "app/conflictdialog.h"
#include "app/errorbox.h"
#include "app/failuretext.h"
#include "controls/confirm.h"
#include "controls/failure.h"
#include "storage/dberror.h"

namespace paper {

namespace {

bool g_handlerInstalled = false;
int g_failureCount = 0;
QString g_lastFailure;
// The texts of the failures of the user action under way, shown together once it has ended.
QStringList g_pending;
// The event loop level of each event delivery under way, outermost first.
thread_local std::vector<int> g_deliveries;

void showPending() {
    const QString text = g_pending.join(QStringLiteral("\n\n"));
    g_pending.clear();
    if (!text.isEmpty()) ShowErrorBox(text);
}

void report(const QString& message, const QString& boxText) {
    ++g_failureCount;
    g_lastFailure = message;
    if (!g_handlerInstalled) {
        ShowErrorBox(boxText, nullptr, Application::title());
        return;
    }
    // One box per user action: every failure of the event being delivered (each cursor of a
    // window that cannot open its tables, say) goes into one box, shown once the event has
    // been handled; a text already in it is not repeated. Outside any event, at once.
    if (!g_pending.contains(boxText)) g_pending << boxText;
    if (g_deliveries.empty()) showPending();
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    // The outermost delivery of its event loop is one user action (a box's own loop inside an
    // action delivers actions of its own).
    const int level = QThread::currentThread()->loopLevel();
    const bool action = g_deliveries.empty() || g_deliveries.back() < level;
    g_deliveries.push_back(level);
    bool handled = false;
    try {
        handled = QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        handleFailure(failure);
    } catch (...) {
        handleUnknownFailure();
    }
    g_deliveries.pop_back();
    if (action && !g_pending.isEmpty()) showPending();
    return handled;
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
    report(QString::fromUtf8(failure.what()), failureText(failure));
}

void Application::handleUnknownFailure() {
    report(QStringLiteral("Unknown failure"), unknownFailureText());
}

QString Application::title() { return QCoreApplication::applicationName(); }

void Application::setTitle(const QString& title) {
    // The application name, not the display name: Qt would append a display name to the
    // caption of every other window (the confirmation box must read "Confirm" alone).
    QCoreApplication::setApplicationName(title);
}

int Application::failureCount() { return g_failureCount; }

QString Application::lastFailureMessage() { return g_lastFailure; }

}  // namespace paper
