/*
 * Keeps the single application-wide failure handler in a function-local static; runGuarded hands
 * any exception to it, or rethrows when none is installed.
 */
#include "controls/failure.h"

namespace paper {

static FailureFunction& failureFunction() {
    static FailureFunction fn;
    return fn;
}

void setFailureFunction(FailureFunction fn) { failureFunction() = std::move(fn); }

void runGuarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (...) {
        const FailureFunction& handler = failureFunction();
        if (!handler) throw;
        handler(std::current_exception());
    }
}

}  // namespace paper
