#pragma once

#include <QApplication>
#include <exception>

// The application object. Every failure that no code handles where it arises (an exception
// thrown out of an event handler) reaches notify(); once the main window has installed the
// failure handler it is discarded without a box and written to standard error, so that
// nothing fails unseen. Before that it is shown in an error box captioned with the title.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Installed by the main window's FormCreate.
    static void installFailureHandler();
    static bool failureHandlerInstalled();
    // What happens to a failure that reached the top: see the class comment.
    static void handleFailure(const std::exception& failure);
    static void handleUnknownFailure();
};
