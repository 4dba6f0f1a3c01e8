// Writes the paperdb manual page to standard output; run by the build.
#include <QCoreApplication>
#include <QTextStream>

#include "tools/command.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream(stdout) << paper::paperdb::manPage();
    return 0;
}
