/*
 * Holds the installed confirmation callback in a function-local static; confirm calls it, or
 * answers false when none is set.
 */
#include "controls/confirm.h"

namespace paper {

static ConfirmFunction& confirmFunction() {
    static ConfirmFunction fn;
    return fn;
}

void setConfirmFunction(ConfirmFunction fn) { confirmFunction() = std::move(fn); }

bool confirm(const QString& text) {
    const ConfirmFunction& fn = confirmFunction();
    return fn ? fn(text) : false;
}

}  // namespace paper
