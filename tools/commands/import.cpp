#include "tools/command.h"
#include "tools/importcommand.h"

namespace paper::paperdb {

static int run(Invocation& inv) {
    QStringList args = inv.arguments;
    if (inv.options.isSet(QStringLiteral("quiet"))) args << QStringLiteral("--quiet");
    if (inv.options.isSet(QStringLiteral("charset")))
        args << QStringLiteral("--charset") << inv.options.value(QStringLiteral("charset"));
    return ::paper::importCommand(args, inv.out, inv.err);
}

Command importCommand() {
    return {
        QStringLiteral("import"),
        {QStringLiteral("SOURCE.mdb"), QStringLiteral("TARGET")},
        {QCommandLineOption(QStringLiteral("charset"),
                            QStringLiteral("code page of the text in an Access 97 file "
                                           "(default Big5)"),
                            QStringLiteral("X")),
         QCommandLineOption(QStringLiteral("quiet"), QStringLiteral("print nothing but errors"))},
        QStringLiteral("make a new register from an Access register"),
        QStringLiteral(
            "Makes a new register at TARGET from the Access file SOURCE.mdb, every row and\n"
            "column of dep, cat, filetype and file, keys kept. Refuses an existing TARGET;\n"
            "a failure leaves none. Prints one line per table and what looks wrong but\n"
            "was copied as it is."),
        &run};
}

}  // namespace paper::paperdb
