#include "data/dbschema.h"
#include "tools/command.h"

namespace paper::paperdb {

static int run(Invocation& inv) {
    const QString& file = inv.arguments.at(0);
    const bool demo = inv.options.isSet(QStringLiteral("demo"));
    schema::createDatabase(file);
    if (demo) schema::addDemoRows(file);
    inv.out << "created " << file << (demo ? " with demo rows" : "") << "\n";
    return 0;
}

Command initCommand() {
    return {QStringLiteral("init"),
            {QStringLiteral("FILE")},
            {QCommandLineOption(QStringLiteral("demo"),
                                QStringLiteral("add a few departments, categories, types and "
                                               "documents"))},
            QStringLiteral("make a new, empty register file"),
            QStringLiteral("Makes FILE, an SQLite register with the four tables of the program.\n"
                           "An existing file is never touched."),
            &run};
}

}  // namespace paper::paperdb
