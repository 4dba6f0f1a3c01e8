#pragma once

#include <QEvent>
#include <exception>
#include <functional>

namespace paper {

// Where a control sends a failure raised in a handler that Qt calls through a signal (a button
// click, a choice in a list): exceptions must not unwind through Qt's signal code. The frame
// installs its application-wide handler here; without one the failure goes on to the caller.
using FailureFunction = std::function<void(std::exception_ptr)>;
void setFailureFunction(FailureFunction fn);

// Runs fn, passing what it throws to the failure function.
void runGuarded(const std::function<void()>& fn);

// A control's event delivery, with its failures handed on inside the control's own code
// rather than unwinding through Qt's event dispatch. A failed event counts as handled, so that
// it is not offered to the parent widgets as well.
template <typename Deliver>
bool guardedEvent(QEvent* event, Deliver&& deliver) {
    bool handled = true;
    runGuarded([&] {
        try {
            handled = deliver();
        } catch (...) {
            event->accept();
            throw;
        }
    });
    return handled;
}

}  // namespace paper
