#pragma once

// The paperdb tool built with the tests, run as a user runs it.

#include <QString>
#include <QStringList>

namespace paper::test {

// What a run gave: the exit code (-1 when the tool crashed), and what it wrote.
struct ToolRun {
    int code;
    QString out;
    QString err;
};

// Runs paperdb with the arguments and waits for it to end.
ToolRun runPaperdb(const QStringList& args);

}  // namespace paper::test
