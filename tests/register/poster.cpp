// Posts N documents through a document cursor, one post at a time, into the register a
// connection string names: used to check that two processes posting at once both get every
// row in, without an error.
#include <QCoreApplication>
#include <QTextStream>

#include "cursor/tablecursor.h"
#include "register/connection.h"
#include "storage/dberror.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) return 2;
    using namespace paper;
    Connection con;
    con.setConnectionString(args.at(1));
    TableCursor dt3;
    dt3.setObjectName(QStringLiteral("dt3"));
    dt3.setConnection(&con);
    dt3.declareTable(schema::file());
    try {
        dt3.Open();
        const int n = args.at(3).toInt();
        for (int i = 0; i < n; ++i) {
            dt3.Append();
            dt3.FieldByName(QStringLiteral("depid"))->setAsInteger(1);
            dt3.FieldByName(QStringLiteral("catid"))->setAsInteger(1);
            dt3.FieldByName(QStringLiteral("fileno"))
                ->setAsString(QStringLiteral("%1-%2").arg(args.at(2)).arg(i));
            dt3.FieldByName(QStringLiteral("filename"))
                ->setAsString(QStringLiteral("文件 %1").arg(i));
            dt3.Post();
        }
    } catch (const DbError& e) {
        QTextStream(stderr) << e.message() << "\n";
        return 1;
    }
    return 0;
}
