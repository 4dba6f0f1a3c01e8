#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QtTest>

#include "cursor/tablecursor.h"
#include "register/datamodule.h"
#include "register/registerlocation.h"
#include "storage/dberror.h"
#include "storage/sqlite/sqliteschema.h"

using namespace paper;

namespace {

// An empty file, or for paper.ini one that names a PostgreSQL database.
void touch(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    if (path.endsWith(QLatin1String(".ini")))
        f.write("[database]\nurl=postgresql://office@dbserver/paper\n");
}

// A department cursor on a data module's connection.
struct Departments {
    TableCursor dt1;
    explicit Departments(Connection* connection) {
        dt1.setObjectName(QStringLiteral("dt1"));
        dt1.setConnection(connection);
        dt1.declareTable(schema::dep());
    }
};

// Makes a data module the program's dm1 while it lives.
struct Module {
    Tdm1 module;
    Tdm1* previous = dm1;
    explicit Module(const RegisterLocation& where) {
        module.useRegisterIn(where);
        dm1 = &module;
    }
    ~Module() { dm1 = previous; }
};

// An installed program: its folder cannot be written. Root can write any folder, so the
// check is answered here instead of by the file system.
const RegisterLocation::WritableCheck readOnly = [](const QString&) { return false; };

}  // namespace

class TestRegisterLocation : public QObject {
    Q_OBJECT
private slots:
    void choosesTheFolder_data() {
        QTest::addColumn<QString>("programHolds");
        QTest::addColumn<bool>("programWritable");
        QTest::addColumn<QString>("userHolds");
        QTest::addColumn<bool>("inUserFolder");
        QTest::addColumn<bool>("makesEmpty");
        QTest::newRow("build folder without a register") << "" << true << "" << false << false;
        QTest::newRow("build folder with paper.mdb")
            << "paper.mdb" << true << "paper.mdb" << false << false;
        QTest::newRow("read-only folder with paper.mdb")
            << "paper.mdb" << false << "" << false << false;
        QTest::newRow("read-only folder with paper.ini")
            << "paper.ini" << false << "" << false << false;
        QTest::newRow("installed, first start") << "" << false << "" << true << true;
        QTest::newRow("installed, register made before")
            << "" << false << "paper.mdb" << true << true;
        QTest::newRow("installed, paper.ini in the user folder")
            << "" << false << "paper.ini" << true << false;
    }
    void choosesTheFolder() {
        QFETCH(QString, programHolds);
        QFETCH(bool, programWritable);
        QFETCH(QString, userHolds);
        QFETCH(bool, inUserFolder);
        QFETCH(bool, makesEmpty);
        QTemporaryDir program, user;
        if (!programHolds.isEmpty()) touch(QDir(program.path()).filePath(programHolds));
        if (!userHolds.isEmpty()) touch(QDir(user.path()).filePath(userHolds));
        QStringList asked;
        const RegisterLocation where =
            RegisterLocation::forProgram(program.path(), user.path(), [&](const QString& folder) {
                asked << folder;
                return programWritable;
            });
        QCOMPARE(where.folder(), inUserFolder ? user.path() : program.path());
        QCOMPARE(where.connectionString().startsWith(QLatin1String("Provider=PostgreSQL;")),
                 (inUserFolder ? userHolds : programHolds) == QLatin1String("paper.ini"));
        QCOMPARE(where.makesEmptyRegister(), makesEmpty);
        QVERIFY(asked.isEmpty() || asked == QStringList{program.path()});
    }

    void folderIsWritableAsksTheFileSystem() {
        QTemporaryDir dir;
        QVERIFY(RegisterLocation::folderIsWritable(dir.path()));
        QVERIFY(
            !RegisterLocation::folderIsWritable(dir.filePath(QStringLiteral("no such folder"))));
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        const bool root = geteuid() == 0;
        const bool writable = RegisterLocation::folderIsWritable(dir.path());
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (root) QSKIP("root writes a read-only folder all the same");
        QVERIFY(!writable);
    }

    // The first cursor open of an installed program makes an empty register with the schema in
    // the user's data folder (and the folder itself); nothing before it, and the program's
    // folder is left alone.
    void installedProgramMakesItsRegisterOnFirstOpen() {
        QTemporaryDir program, home;
        const QString user = QDir(home.path()).filePath(QStringLiteral("share/文件管理系統"));
        const QString file = QDir(user).filePath(QStringLiteral("paper.mdb"));
        {
            Module m(RegisterLocation::forProgram(program.path(), user, readOnly));
            QVERIFY(m.module.con1()->ConnectionString().endsWith(QDir::toNativeSeparators(file)));
            QVERIFY(!QFileInfo::exists(user));
            Departments deps(m.module.con1());
            deps.dt1.Open();
            QCOMPARE(deps.dt1.RecordCount(), 0);
            QVERIFY(QFileInfo::exists(file));
            QCOMPARE(schema::check(file), QStringList());
            deps.dt1.Append();
            deps.dt1.FieldByName(QStringLiteral("depname"))->setAsString(QStringLiteral("總務部"));
            deps.dt1.Post();
        }
        QCOMPARE(QDir(program.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(QDir(user).entryList(QDir::Files | QDir::Hidden), QStringList{"paper.mdb"});

        // The next start finds the register it made, rows and all.
        Module again(RegisterLocation::forProgram(program.path(), user, readOnly));
        Departments deps(again.module.con1());
        deps.dt1.Open();
        QCOMPARE(deps.dt1.RecordCount(), 1);
        QCOMPARE(deps.dt1.FieldByName(QStringLiteral("depname"))->AsString(),
                 QStringLiteral("總務部"));
    }

    // A build folder or a copied folder without paper.mdb: the first open fails, as always,
    // and nothing is made anywhere.
    void writableProgramFolderMakesNothing() {
        QTemporaryDir program, user;
        Module m(RegisterLocation::forProgram(program.path(), user.path()));
        Departments deps(m.module.con1());
        QVERIFY_THROWS_EXCEPTION(DbError, deps.dt1.Open());
        QCOMPARE(QDir(program.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(QDir(user.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // A register in use is never replaced by an empty one.
    void anExistingRegisterIsKept() {
        QTemporaryDir user;
        const QString file = QDir(user.path()).filePath(QStringLiteral("paper.mdb"));
        touch(file);
        RegisterLocation::createIfMissing(file);
        QCOMPARE(QFileInfo(file).size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRegisterLocation)
#include "tst_registerlocation.moc"
