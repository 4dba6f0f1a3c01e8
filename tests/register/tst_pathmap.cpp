#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "register/pathmap.h"
#include "register/registerlocation.h"

using namespace paper;

namespace {

PathMap mapOf(const QStringList& lines) {
    PathMap map;
    for (const QString& line : lines) {
        const std::optional<PathMap::Mapping> m = PathMap::parse(line);
        if (m) map.add(m->prefix, m->folder);
    }
    return map;
}

void write(const QString& path, const QByteArray& text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

const QStringList office = {
    "D:\\ = /srv/office/D",
    "D:\\公文\\2019 = /srv/archive/2019",
    "\\\\server\\share = /mnt/share",
    "/home/old = /home/new",
};

}  // namespace

class TestPathMap : public QObject {
    Q_OBJECT
private slots:
    void toLocal_data();
    void toLocal();
    void toStored_data();
    void toStored();
    void laterMappingOfTheSamePrefixReplaces();
    void iniSections();
    void iniWithPathsAloneKeepsTheFile();
    void iniBesideADatabaseUrl();
    void usersOwnIniComesLast();
};

void TestPathMap::toLocal_data() {
    QTest::addColumn<QStringList>("mappings");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("local");

    QTest::newRow("drive") << office << "D:\\公文\\a.doc"
                           << "/srv/office/D/公文/a.doc";
    QTest::newRow("drive letter in lower case") << office << "d:\\公文\\a.doc"
                                                << "/srv/office/D/公文/a.doc";
    QTest::newRow("forward slashes") << office << "D:/公文/a.doc"
                                     << "/srv/office/D/公文/a.doc";
    QTest::newRow("longest prefix wins") << office << "D:\\公文\\2019\\108年度預算.doc"
                                         << "/srv/archive/2019/108年度預算.doc";
    QTest::newRow("longest prefix, other case") << office << "d:\\公文\\2019\\x.doc"
                                                << "/srv/archive/2019/x.doc";
    QTest::newRow("prefix ends at a separator only") << office << "D:\\公文\\20190\\x.doc"
                                                     << "/srv/office/D/公文/20190/x.doc";
    QTest::newRow("unc") << office << "\\\\server\\share\\人事\\命令 001.doc"
                         << "/mnt/share/人事/命令 001.doc";
    QTest::newRow("unc in another case") << office << "\\\\SERVER\\Share\\人事\\a.doc"
                                         << "/mnt/share/人事/a.doc";
    QTest::newRow("unc of another share") << office << "\\\\server\\shared\\a.doc"
                                          << "\\\\server\\shared\\a.doc";
    QTest::newRow("unc folder itself") << office << "\\\\server\\share"
                                       << "/mnt/share";
    QTest::newRow("no mapping for the drive") << office << "E:\\人事部\\a.pdf"
                                              << "E:\\人事部\\a.pdf";
    QTest::newRow("no mappings at all") << QStringList() << "D:\\公文\\a.doc"
                                        << "D:\\公文\\a.doc";
    QTest::newRow("linux path mapped") << office << "/home/old/報告.odt"
                                       << "/home/new/報告.odt";
    QTest::newRow("linux prefix keeps its case") << office << "/home/OLD/報告.odt"
                                                 << "/home/OLD/報告.odt";
    QTest::newRow("linux path not mapped") << office << "/srv/docs/a.odt"
                                           << "/srv/docs/a.odt";
    QTest::newRow("folder given with a slash at its end")
        << QStringList{"C:\\Backup\\ = /srv/backup/"} << "C:\\Backup\\readme 備份.txt"
        << "/srv/backup/readme 備份.txt";
    QTest::newRow("empty path") << office << ""
                                << "";
}

void TestPathMap::toLocal() {
    QFETCH(QStringList, mappings);
    QFETCH(QString, stored);
    QFETCH(QString, local);
    QCOMPARE(mapOf(mappings).toLocal(stored), local);
}

void TestPathMap::toStored_data() {
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("stored");

    QTest::newRow("under a drive") << "/srv/office/D/x.doc"
                                   << "D:\\x.doc";
    QTest::newRow("deeper") << "/srv/office/D/公文/新 報告.doc"
                            << "D:\\公文\\新 報告.doc";
    QTest::newRow("longest folder wins") << "/srv/archive/2019/a.doc"
                                         << "D:\\公文\\2019\\a.doc";
    QTest::newRow("under a share") << "/mnt/share/人事/b.doc"
                                   << "\\\\server\\share\\人事\\b.doc";
    QTest::newRow("linux mapping keeps slashes") << "/home/new/a/b.odt"
                                                 << "/home/old/a/b.odt";
    QTest::newRow("a folder that only begins alike") << "/srv/office/Data/x.doc"
                                                     << "/srv/office/Data/x.doc";
    QTest::newRow("not under a mapped folder") << "/tmp/x.doc"
                                               << "/tmp/x.doc";
}

void TestPathMap::toStored() {
    QFETCH(QString, local);
    QFETCH(QString, stored);
    const PathMap map = mapOf(office);
    QCOMPARE(map.toStored(local), stored);
    // And back again.
    QCOMPARE(map.toLocal(stored), local);
}

void TestPathMap::laterMappingOfTheSamePrefixReplaces() {
    const PathMap map =
        mapOf({"D:\\ = /a", "d:/ = /b", "\\\\Server\\Share\\ = /c", "\\\\server\\share = /d"});
    QCOMPARE(map.mappings().size(), 2);
    QCOMPARE(map.toLocal("D:\\x"), QStringLiteral("/b/x"));
    QCOMPARE(map.toLocal("\\\\server\\share\\x"), QStringLiteral("/d/x"));
    QVERIFY(!PathMap::parse("no equals sign"));
    QVERIFY(!PathMap::parse(" = /folder"));
    QVERIFY(!PathMap::parse("D:\\ = "));
}

void TestPathMap::iniSections() {
    DesktopSettings settings;
    QCOMPARE(settings.recycleDays(), 30);
    settings.addFromText(
        QStringLiteral("; paths of the old office\r\n"
                       "[database]\r\n"
                       "D:\\ = /not/a/mapping\r\n"
                       "[Paths]\r\n"
                       "D:\\ = /srv/office/D\r\n"
                       "# a comment\r\n"
                       "\\\\server\\share = /mnt/share\r\n"
                       "a line without a sign\r\n"
                       "[programs]\r\n"
                       "Word 文件 = /usr/bin/libreoffice\r\n"
                       "[History]\r\n"
                       "days = 90\r\n"
                       "weeks = 2\r\n"));
    QCOMPARE(settings.recycleDays(), 90);
    // Not a whole number of days: the setting stays as it was.
    for (const char* bad :
         {"[history]\ndays = 0\n", "[history]\ndays = drei\n", "[history]\ndays = 1.5\n"}) {
        settings.addFromText(QString::fromUtf8(bad));
        QCOMPARE(settings.recycleDays(), 90);
    }
    QVERIFY(settings.keepsRowCopies());
    settings.addFromText(QStringLiteral("[Cache]\nrows = OFF\n"));
    QVERIFY(!settings.keepsRowCopies());
    // Another word, another key or the key in another section changes nothing.
    for (const char* other :
         {"[cache]\nrows = no\n", "[cache]\ncopies = on\n", "[history]\nrows = on\n"}) {
        settings.addFromText(QString::fromUtf8(other));
        QVERIFY(!settings.keepsRowCopies());
    }
    settings.addFromText(QStringLiteral("[cache]\nrows = on\n"));
    QVERIFY(settings.keepsRowCopies());
    QCOMPARE(settings.paths.mappings().size(), 2);
    QCOMPARE(settings.paths.toLocal("D:\\a.doc"), QStringLiteral("/srv/office/D/a.doc"));
    QCOMPARE(settings.paths.toLocal("\\\\server\\share\\b"), QStringLiteral("/mnt/share/b"));
    QCOMPARE(settings.programFor(QStringLiteral("Word 文件")),
             QStringLiteral("/usr/bin/libreoffice"));
    QCOMPARE(settings.programFor(QStringLiteral("純文字")), QString());
}

void TestPathMap::iniWithPathsAloneKeepsTheFile() {
    QTemporaryDir dir;
    write(dir.filePath("paper.ini"), "[paths]\nD:\\ = /srv/office/D\n");
    const RegisterLocation where = RegisterLocation::inFolder(dir.path());
    QCOMPARE(where.connectionString(), RegisterLocation::sqliteConnectionString(dir.path()));
    QCOMPARE(where.refusal(), QString());
    QCOMPARE(where.desktop().paths.toLocal("D:\\x.doc"), QStringLiteral("/srv/office/D/x.doc"));
}

void TestPathMap::iniBesideADatabaseUrl() {
    QTemporaryDir dir;
    write(dir.filePath("paper.ini"),
          "[database]\nurl=postgresql://office@dbserver/paper\n\n[paths]\n"
          "\\\\server\\share\\ = /mnt/share\nD:\\ = /srv/D\n[programs]\n純文字 = "
          "/usr/bin/mousepad\n");
    // Keys with "\\" in them are no format error to the reader of [database] either.
    QCOMPARE(QSettings(dir.filePath("paper.ini"), QSettings::IniFormat).status(),
             QSettings::NoError);
    const RegisterLocation where = RegisterLocation::inFolder(dir.path());
    QCOMPARE(where.connectionString(),
             RegisterLocation::postgresConnectionString("postgresql://office@dbserver/paper"));
    QCOMPARE(where.refusal(), QString());
    QCOMPARE(where.desktop().paths.toLocal("\\\\server\\share\\a"), QStringLiteral("/mnt/share/a"));
    QCOMPARE(where.desktop().programFor(QStringLiteral("純文字")),
             QStringLiteral("/usr/bin/mousepad"));
}

void TestPathMap::usersOwnIniComesLast() {
    QTemporaryDir program, config;
    write(program.filePath("paper.ini"),
          "[paths]\nD:\\ = /srv/office/D\nE:\\ = /srv/office/E\n[programs]\n其他 = /usr/bin/a\n"
          "[history]\ndays=60\n[cache]\nrows = off\n");
    write(config.filePath("paper.ini"),
          "[paths]\nd:\\ = /home/me/D\n[programs]\n其他 = /usr/bin/b\n");
    RegisterLocation where = RegisterLocation::inFolder(program.path());
    where.addDesktopSettings(config.filePath("paper.ini"));
    where.addDesktopSettings(config.filePath("no such.ini"));
    QCOMPARE(where.desktop().paths.toLocal("D:\\x"), QStringLiteral("/home/me/D/x"));
    QCOMPARE(where.desktop().paths.toLocal("E:\\x"), QStringLiteral("/srv/office/E/x"));
    QCOMPARE(where.desktop().programFor(QStringLiteral("其他")), QStringLiteral("/usr/bin/b"));
    QCOMPARE(where.desktop().recycleDays(), 60);
    // The user's file does not say: the program's says no copies.
    QVERIFY(!where.desktop().keepsRowCopies());
}

QTEST_GUILESS_MAIN(TestPathMap)
#include "tst_pathmap.moc"
