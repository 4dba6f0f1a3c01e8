#pragma once

#include <QApplication>
#include <QString>
#include <exception>
#include <utility>

namespace paper {

// The application object. Every failure that no code handles where it arises (an exception
// thrown out of an event handler) reaches notify(); once the main window has installed the
// failure handler it is shown in the error box (one box for all the failures of one user
// action, shown when the event that is the action has been handled), with a copy on
// standard error.
// Before that it is shown at once in an error box captioned with the title.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Installed by the main window's FormCreate.
    static void installFailureHandler();
    // Lets the data-bound controls ask through the confirmation box and hand their failures
    // to this handler, and a refused post ask the user through the conflict dialog.
    static void connectControls();
    static bool failureHandlerInstalled();
    // What happens to a failure that reached the top: see the class comment.
    static void handleFailure(const std::exception& failure);
    static void handleUnknownFailure();

    // Runs fn; a failure that leaves it goes to the failure handler instead of further up.
    // For handlers that Qt calls outside of an event (timers, signals from direct calls).
    template <typename Fn>
    static void guarded(Fn&& fn) {
        try {
            std::forward<Fn>(fn)();
        } catch (const std::exception& failure) {
            handleFailure(failure);
        } catch (...) {
            handleUnknownFailure();
        }
    }

    // The application title ("文件管理系統" once start-up has set it).
    static QString title();
    static void setTitle(const QString& title);

    // For tests: how many failures reached the handler, and the text of the last one.
    static int failureCount();
    static QString lastFailureMessage();
};

}  // namespace paper
