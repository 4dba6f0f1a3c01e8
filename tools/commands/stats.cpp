/*
 * Implements the stats command. run counts the rows of every schema table. It then checks each
 * document's department, category and type against the names and type ids the register holds. All
 * output is built in a string and written only at the end. A document counts under its department
 * only when that department's id is known, and is otherwise counted as having no department.
 * Missing or unknown types and categories are counted apart, and so are categories whose
 * department no longer exists.
 */
#include <QMap>
#include <QSet>

#include "storage/schema.h"
#include "tools/command.h"
#include "tools/register.h"
#include "tools/registertables.h"

namespace paper::paperdb {

static int run(Invocation& inv) {
    const auto engine = openRegister(inv.arguments.at(0));
    // Printed only once everything has been read: a failure leaves no half of a table behind.
    QString text;
    // The QTextStream writes into text, which is copied to inv.out once at the end.
    QTextStream out(&text);

    out << "rows per table\n";
    // Each table is counted by reading only its first column, which keeps the read small for wide
    // tables.
    for (const schema::Table& t : schema::tables())
        out << "  " << t.name.leftJustified(10) << ' '
            << engine->readAll(t.name, {t.columns.constFirst().name}).rowCount() << "\n";

    const RegisterNames names = RegisterNames::read(*engine);
    QSet<qint64> types;
    const RowStore typeRows =
        engine->readAll(QStringLiteral("filetype"), {QStringLiteral("filetypeid")});
    // The set of existing type ids lets a document whose type was deleted count as having no type.
    for (int r = 0; r < typeRows.rowCount(); ++r) types.insert(typeRows.integer(r, 0));

    const RowStore files = engine->readAll(
        QStringLiteral("file"),
        {QStringLiteral("depid"), QStringLiteral("catid"), QStringLiteral("filetypeid")});
    QMap<qint64, int> perDepartment;  // by depid; documents whose department is gone count apart
    int noDepartment = 0, noType = 0, noCategory = 0;
    for (int r = 0; r < files.rowCount(); ++r) {
        // A null depid and a depid with no department row both go to noDepartment, never into
        // perDepartment.
        const bool hasDep = !files.isNull(r, 0) && names.departments.contains(files.integer(r, 0));
        if (hasDep)
            ++perDepartment[files.integer(r, 0)];
        else
            ++noDepartment;
        if (files.isNull(r, 2) || !types.contains(files.integer(r, 2))) ++noType;
        // Categories are keyed by the pair (depid, catid), so a category id only counts inside its
        // own department. A null in either column means no category.
        if (files.isNull(r, 0) || files.isNull(r, 1) ||
            !names.categories.contains({files.integer(r, 0), files.integer(r, 1)}))
            ++noCategory;
    }

    out << "documents per department\n";
    // Every known department is given an entry, 0 if it has no documents, so empty departments
    // still print. QMap then walks them in key order.
    for (auto it = names.departments.cbegin(); it != names.departments.cend(); ++it)
        perDepartment.insert(it.key(), perDepartment.value(it.key()));
    for (auto it = perDepartment.cbegin(); it != perDepartment.cend(); ++it)
        out << "  " << it.value() << '\t' << names.departments.value(it.key()) << "\n";
    if (noDepartment) out << "  " << noDepartment << "\t(no department)\n";
    out << "documents without a type: " << noType << "\n";
    out << "documents without a category: " << noCategory << "\n";
    // Categories whose department is gone show in no window either.
    int orphanCategories = 0;
    for (auto it = names.categories.cbegin(); it != names.categories.cend(); ++it)
        if (!names.departments.contains(it.key().first)) ++orphanCategories;
    out << "categories without a department: " << orphanCategories << "\n";
    // The stream is flushed so that text holds everything before it is handed to inv.out.
    out.flush();
    inv.out << text;
    return 0;
}

Command statsCommand() {
    return {QStringLiteral("stats"),
            {QStringLiteral("REGISTER")},
            {},
            QStringLiteral("count rows and documents"),
            QStringLiteral(
                "Prints the rows of each table, the documents of each department (in the order\n"
                "of the departments' keys), and the documents without a type (none chosen, or its\n"
                "type deleted) and without a category (the document shows in no window), and the\n"
                "categories without a department."),
            &run};
}

}  // namespace paper::paperdb
