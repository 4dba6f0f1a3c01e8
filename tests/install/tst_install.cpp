#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kId = QStringLiteral(PAPER_APP_ID);

struct Result {
    int code = -1;
    QString out;
    QString err;
};

Result run(const QString& program, const QStringList& args, int timeoutMs = 300000) {
    QProcess p;
    p.start(program, args);
    Result r;
    if (!p.waitForFinished(timeoutMs)) return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The keys of a desktop entry's main group.
QHash<QString, QString> desktopEntry(const QString& path) {
    QHash<QString, QString> keys;
    bool inEntry = false;
    for (const QString& line : QString::fromUtf8(contents(path)).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('['))) inEntry = line == QLatin1String("[Desktop Entry]");
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (inEntry && eq > 0) keys.insert(line.left(eq), line.mid(eq + 1));
    }
    return keys;
}

// The files that an install of the program puts under its prefix.
QStringList expectedFiles() {
    return {QStringLiteral("bin/paper"),
            QStringLiteral("bin/paperdb"),
            QStringLiteral("share/applications/%1.desktop").arg(kId),
            QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(kId),
            QStringLiteral("share/man/man1/paperdb.1.gz"),
            QStringLiteral("share/metainfo/%1.metainfo.xml").arg(kId)};
}

}  // namespace

class TestInstall : public QObject {
    Q_OBJECT

    QTemporaryDir m_prefix;

private slots:
    void initTestCase() {
        QVERIFY(m_prefix.isValid());
        const Result r = run(QStringLiteral(CMAKE_PROGRAM),
                             {"--install", PAPER_BUILD_DIR, "--prefix", m_prefix.path()});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
    }

    void installsTheProgramAndItsDesktopFiles() {
        QStringList files;
        QDirIterator it(m_prefix.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) files << QDir(m_prefix.path()).relativeFilePath(it.next());
        files.sort();
        QCOMPARE(files, expectedFiles());
        for (const char* program : {"bin/paper", "bin/paperdb"})
            QVERIFY(
                QFileInfo(QDir(m_prefix.path()).filePath(QLatin1String(program))).isExecutable());

        const Result version = run(m_prefix.filePath(QStringLiteral("bin/paperdb")), {"--version"});
        QCOMPARE(version.code, 0);
        QVERIFY(version.out.startsWith(QLatin1String("paperdb ")));

        // The icon is the program's own picture.
        QCOMPARE(contents(m_prefix.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/") +
                                            kId + QStringLiteral(".svg"))),
                 contents(QStringLiteral(PAPER_SOURCE_DIR "/src/resources/icons/app.svg")));

        // The man page is the build's, compressed.
        const Result man =
            run(QStringLiteral("gzip"),
                {"-dc", m_prefix.filePath(QStringLiteral("share/man/man1/paperdb.1.gz"))});
        QCOMPARE(man.code, 0);
        QCOMPARE(man.out.toUtf8(), contents(QStringLiteral(PAPER_BUILD_DIR "/paperdb.1")));
        QVERIFY(man.out.startsWith(QLatin1String(".TH PAPERDB 1")));
    }

    void desktopEntry() {
        const auto keys = ::desktopEntry(m_prefix.filePath(QStringLiteral("share/applications/") +
                                                           kId + QStringLiteral(".desktop")));
        QCOMPARE(keys.value("Type"), QStringLiteral("Application"));
        QCOMPARE(keys.value("Exec"), QStringLiteral("paper"));
        QCOMPARE(keys.value("Icon"), kId);
        QCOMPARE(keys.value("Categories"), QStringLiteral("Office;"));
        QCOMPARE(keys.value("Name[zh_TW]"), QStringLiteral("文件管理系統"));
        for (const char* key : {"Name", "Comment", "Comment[zh_TW]"})
            QVERIFY2(!keys.value(QLatin1String(key)).isEmpty(), key);
    }

    void metainfoNamesTheEntryAndAScreenshot() {
        const QString xml = QString::fromUtf8(contents(m_prefix.filePath(
            QStringLiteral("share/metainfo/") + kId + QStringLiteral(".metainfo.xml"))));
        QVERIFY(xml.contains(QStringLiteral("<id>%1</id>").arg(kId)));
        QVERIFY(xml.contains(
            QStringLiteral("<launchable type=\"desktop-id\">%1.desktop</launchable>").arg(kId)));
        static const QRegularExpression screenshot(
            QStringLiteral(
                "<screenshot "
                "type=\"default\">.*<image>https://[^<]+/docs/documentwindow\\.png</image>"),
            QRegularExpression::DotMatchesEverythingOption);
        QVERIFY(screenshot.match(xml).hasMatch());
        QVERIFY(QFile::exists(QStringLiteral(PAPER_SOURCE_DIR "/docs/documentwindow.png")));
    }

    void validatorsAccept_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("desktop-file-validate")
            << "desktop-file-validate"
            << QStringList{m_prefix.filePath(QStringLiteral("share/applications/") + kId +
                                             QStringLiteral(".desktop"))};
        QTest::newRow("appstreamcli")
            << "appstreamcli"
            << QStringList{"validate", "--no-net",
                           m_prefix.filePath(QStringLiteral("share/metainfo/") + kId +
                                             QStringLiteral(".metainfo.xml"))};
    }
    void validatorsAccept() {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        const QString path = QStandardPaths::findExecutable(program);
        if (path.isEmpty()) QSKIP(qPrintable(program + QStringLiteral(" is not installed")));
        const Result r = run(path, args);
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        // desktop-file-validate exits 0 on hints; any line it prints is a finding.
        if (program == QLatin1String("desktop-file-validate")) QCOMPARE(r.out + r.err, QString());
    }

    void debianPackage() {
        QTemporaryDir out;
        const Result r =
            run(QStringLiteral(CPACK_PROGRAM),
                {"-G", "DEB", "-B", out.path(), "--config", PAPER_BUILD_DIR "/CPackConfig.cmake"});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        const QStringList debs =
            QDir(out.path()).entryList({QStringLiteral("paper_*.deb")}, QDir::Files);
        QCOMPARE(debs.size(), 1);
        const QString deb = QDir(out.path()).filePath(debs.constFirst());

        const Result list = run(QStringLiteral("dpkg-deb"), {"-c", deb});
        QCOMPARE(list.code, 0);
        QStringList files;
        for (const QString& line : list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString name = line.section(QLatin1Char(' '), -1);
            QVERIFY2(name.startsWith(QLatin1String("./usr/")), qPrintable(name));
            if (!line.startsWith(QLatin1Char('d'))) files << name.mid(6);
        }
        files.sort();
        QCOMPARE(files, expectedFiles());

        // Dependencies came from dpkg-shlibdeps: the libraries the executables link.
        const Result depends = run(QStringLiteral("dpkg-deb"), {"-f", deb, "Depends"});
        QCOMPARE(depends.code, 0);
        for (const char* library :
             {"libc6", "libqt6core6", "libqt6widgets6", "libqt6svg6", "libsqlite3-0"})
            QVERIFY2(depends.out.contains(QLatin1String(library) + QLatin1String(" (>=")),
                     qPrintable(depends.out));
        const Result package = run(QStringLiteral("dpkg-deb"), {"-f", deb, "Package"});
        QCOMPARE(package.out.trimmed(), QStringLiteral("paper"));
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
