#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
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

    // Run as root through sudo, the person who ran sudo is the user.
    void sudoAccount_data() {
        QTest::addColumn<uint>("euid");
        QTest::addColumn<QString>("sudoUid");
        QTest::addColumn<QString>("sudoGid");
        QTest::addColumn<bool>("found");
        QTest::newRow("root through sudo") << 0u << "0"
                                           << "0" << false;  // root ran it: root
        QTest::newRow("a user through sudo") << 0u << "ROOTUID"
                                             << "0" << true;
        QTest::newRow("root, no sudo") << 0u << ""
                                       << "" << false;
        QTest::newRow("sudo -u another user") << 1000u << "ROOTUID"
                                              << "0" << false;
        QTest::newRow("garbled") << 0u << "12ab"
                                 << "0" << false;
    }
    void sudoAccount() {
        QFETCH(uint, euid);
        QFETCH(QString, sudoUid);
        QFETCH(QString, sudoGid);
        QFETCH(bool, found);
        // An account that the user database surely holds, other than root: the daemon user (1).
        QProcessEnvironment env;
        if (!sudoUid.isEmpty())
            env.insert(QStringLiteral("SUDO_UID"),
                       sudoUid == QLatin1String("ROOTUID") ? QStringLiteral("1") : sudoUid);
        if (!sudoGid.isEmpty()) env.insert(QStringLiteral("SUDO_GID"), sudoGid);
        const auto account = RegisterLocation::sudoAccount(env, euid);
        QCOMPARE(account.has_value(), found);
        if (found) {
            QCOMPARE(account->uid, 1u);
            QVERIFY(!account->home.isEmpty());
        }
    }

    void writableByTheAccount() {
        if (geteuid() != 0) QSKIP("giving folders to other accounts needs root");
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.path());
        const RegisterLocation::Account owner{4242, 4242, {}}, other{4343, 4343, {}};
        QCOMPARE(::chown(path.constData(), 4242, 4242), 0);
        QCOMPARE(::chmod(path.constData(), 0755), 0);
        QVERIFY(RegisterLocation::writableBy(dir.path(), owner));
        QVERIFY(!RegisterLocation::writableBy(dir.path(), other));
        QCOMPARE(::chmod(path.constData(), 0555), 0);
        QVERIFY(!RegisterLocation::writableBy(dir.path(), owner));
        QCOMPARE(::chown(path.constData(), 0, 4343), 0);
        QCOMPARE(::chmod(path.constData(), 0775), 0);
        QVERIFY(RegisterLocation::writableBy(dir.path(), other));  // by its group
        QVERIFY(!RegisterLocation::writableBy(dir.path(), owner));
        QCOMPARE(::chmod(path.constData(), 0777), 0);
        QVERIFY(RegisterLocation::writableBy(dir.path(), owner));
        QVERIFY(!RegisterLocation::writableBy(dir.filePath(QStringLiteral("none")), owner));
    }

    // The installed program (in a folder of root's) run through sudo: the register is the
    // user's, in the data folder under their home, and what is made there is theirs.
    void installedProgramThroughSudo() {
        if (geteuid() != 0) QSKIP("giving files to other accounts needs root");
        QTemporaryDir program, home;
        QCOMPARE(::chown(QFile::encodeName(program.path()).constData(), 0, 0), 0);
        QCOMPARE(::chmod(QFile::encodeName(program.path()).constData(), 0755), 0);
        const RegisterLocation::Account user{4242, 4242, home.path()};
        const QString dataPath = QStringLiteral(".local/share/文件管理系統");
        const RegisterLocation where = RegisterLocation::forAccount(program.path(), user, dataPath);
        const QString folder = QDir(home.path()).filePath(dataPath);
        QCOMPARE(where.folder(), folder);
        QVERIFY(where.makesEmptyRegister());
        {
            Module m(where);
            Departments deps(m.module.con1());
            deps.dt1.Open();
        }
        QCOMPARE(QDir(program.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList());
        for (const QString& made : {QDir(home.path()).filePath(QStringLiteral(".local")),
                                    QDir(home.path()).filePath(QStringLiteral(".local/share")),
                                    folder, QDir(folder).filePath(QStringLiteral("paper.mdb"))}) {
            const QFileInfo info(made);
            QVERIFY2(info.exists(), qPrintable(made));
            QCOMPARE(info.ownerId(), 4242u);
            QCOMPARE(info.groupId(), 4242u);
        }
        QCOMPARE(QFileInfo(home.path()).ownerId(), 0u);  // the home itself is left as it was

        // A folder the user could write (a build of their own) is used as without sudo.
        QCOMPARE(::chown(QFile::encodeName(program.path()).constData(), 4242, 4242), 0);
        QCOMPARE(RegisterLocation::forAccount(program.path(), user, dataPath).folder(),
                 program.path());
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
