#include <QLabel>
#include <QMdiArea>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/application.h"
#include "app/errorbox.h"
#include "app/filedialog.h"
#include "controls/dbgrid.h"
#include "cursor/tablecursor.h"
#include "cursorkit.h"
#include "documents/documenttree.h"
#include "documents/documentwindow.h"
#include "documents/filechecks.h"
#include "documents/launcher.h"
#include "paperdbrun.h"
#include "register/datamodule.h"
#include "testdb.h"
#include "widgetkit.h"

using namespace paper;

namespace {

// A check that never returns for the files of one folder, as a network share that hangs,
// until the test lets it go.
class HangingShare {
public:
    void hang(const QString& folder) {
        std::lock_guard lock(m_mutex);
        m_folder = folder;
        m_released = false;
    }
    void release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_wake.notify_all();
    }
    bool check(const QString& path) {
        std::unique_lock lock(m_mutex);
        if (!m_folder.isEmpty() && path.startsWith(m_folder + QLatin1Char('/'))) {
            ++m_hung;
            m_wake.wait(lock, [this] { return m_released; });
        }
        return QFileInfo::exists(path);
    }
    int hung() {
        std::lock_guard lock(m_mutex);
        return m_hung;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    QString m_folder;
    bool m_released = true;
    int m_hung = 0;
};

// Lives as long as the process: a check left behind may still be waiting in it at the end.
HangingShare& share() {
    static auto* s = new HangingShare;
    return *s;
}

// Counts which files were looked for; answers as the file system does.
class AskedFiles {
public:
    bool check(const QString& path) {
        {
            std::lock_guard lock(m_mutex);
            m_asked << path;
        }
        return QFileInfo::exists(path);
    }
    QStringList take() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_asked, {});
    }

private:
    std::mutex m_mutex;
    QStringList m_asked;
};

AskedFiles& asked() {
    static auto* a = new AskedFiles;
    return *a;
}

// The imported register's documents by key: stored path, and the file under the test's
// folder that a mapping makes of it (empty: no file is made for it).
struct Document {
    qint64 fileid;
    const char* stored;
    const char* local;
};
const Document kDocuments[] = {
    {1, "D:\\公文\\2019\\108年度預算.doc", "D/公文/2019/108年度預算.doc"},
    {2, "D:\\公文\\2019\\PO 2019.txt", "D/公文/2019/PO 2019.txt"},
    {3, "D:\\公文\\2019\\會議 紀錄.doc", "D/公文/2019/會議 紀錄.doc"},
    {5, "D:\\採購\\P \"01\";A.doc", "D/採購/P \"01\";A.doc"},
    {6, "\\\\server\\share\\人事\\命令 001.doc", "share/人事/命令 001.doc"},
    {7, "\\\\server\\share\\人事\\命令 002.doc", "share/人事/命令 002.doc"},
    {8, "E:\\人事部\\考勤\\2019 01\\一月份 考勤表.pdf", "E/人事部/考勤/2019 01/一月份 考勤表.pdf"},
    {9, "C:\\Documents and Settings\\Admin\\My Documents\\manual.txt",
     "C/Documents and Settings/Admin/My Documents/manual.txt"},
    {10, "C:\\Backup\\readme 備份.txt", "C/Backup/readme 備份.txt"},
    {11, "D:\\公文\\錯置\\部門不符.doc", "D/公文/錯置/部門不符.doc"},
    {12, "D:\\IT\\network diagram.vsd", ""},
    {13, "E:\\人事部\\考勤\\2019 02\\二月份 考勤表.pdf", "E/人事部/考勤/2019 02/二月份 考勤表.pdf"},
};

}  // namespace

class TestDocumentPaths : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void opensEveryImportedDocumentThroughTheMapping();
    void programsOfThisDesktopOpenTheirTypes();
    void browseStartsAtTheMappedFileAndStoresTheStoredForm();
    void dropStoresTheStoredForm_data();
    void dropStoresTheStoredForm();
    void missingFilesAreMarkedWhileAShareHangs();
    void aSaveChecksOnlyTheDocumentItChanged_data();
    void aSaveChecksOnlyTheDocumentItChanged();
    void aDeletedDocumentLosesItsMark();
    void marksAfterASaveThatTookInOtherChanges_data();
    void marksAfterASaveThatTookInOtherChanges();
    void checkingAgainLeavesNothingUnderWayUnchecked();

private:
    // Opens the window with the checker that counts, and waits for its first check.
    void openChecked();
    // Waits for the check that the post of the current document starts.
    void postAndWaitForTheCheck();
    QStringList markedDocuments() const;
    QString local(const char* relative) const {
        return m_files.filePath(QString::fromUtf8(relative));
    }
    void makeWindow();
    QModelIndex nodeOf(qint64 fileid) const;
    void clickDocument(qint64 fileid);
    DocumentTree* tree() const { return m_window->findChild<DocumentTree*>("tv"); }
    TableCursor* dt3() const { return m_window->findChild<TableCursor*>("dt3"); }
    QString storedPath(qint64 fileid) const {
        return m_db->value("SELECT filepath FROM file WHERE fileid = ?", {fileid}).toString();
    }

    QTemporaryDir m_files;
    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<QMdiArea> m_area;
    QPointer<Tfmpaper> m_window;
    QList<LaunchCommand> m_started;
    int m_failures = 0;
};

void TestDocumentPaths::init() {
    m_db = std::make_unique<test::TestDb>(test::Backend::Sqlite, false);
    const test::ToolRun imported = test::runPaperdb(
        {"import", QStringLiteral(FIXTURES_DIR "/paper/paper.mdb"), m_db->path(), "--quiet"});
    QVERIFY2(imported.code == 0, qPrintable(imported.err));
    for (const Document& d : kDocuments) {
        QCOMPARE(storedPath(d.fileid), QString::fromUtf8(d.stored));
        if (!*d.local) continue;
        QVERIFY(QDir().mkpath(QFileInfo(local(d.local)).path()));
        QFile file(local(d.local));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    DesktopSettings desktop;
    desktop.addFromText(
        QStringLiteral("[paths]\nD:\\ = %1\nd:\\公文\\2019 = %2\n"
                       "\\\\SERVER\\share = %3\ne:\\ = %4\nC:\\ = %5\n")
            .arg(local("D"), local("D/公文/2019"), local("share"), local("E"), local("C")));
    dm1->setDesktop(desktop);
    m_started.clear();
    ErrorBoxHook::reset();
    FileDialog::clearNextFileName();
    m_failures = Application::failureCount();
    m_area = std::make_unique<QMdiArea>();
    m_area->resize(1000, 700);
    QVERIFY(test::showActive(*m_area));
}

void TestDocumentPaths::cleanup() {
    delete m_window;
    m_area.reset();
    m_db.reset();
    share().release();
    FileChecks::setChecker(nullptr);
    FileDialog::clearNextFileName();
    QCOMPARE(Application::failureCount(), m_failures);
}

void TestDocumentPaths::makeWindow() {
    m_window = test::addChildWindow<Tfmpaper>(m_area.get());
    m_window->launcher().setStarter([this](const LaunchCommand& c) {
        m_started << c;
        return true;
    });
}

QModelIndex TestDocumentPaths::nodeOf(qint64 fileid) const {
    for (const QModelIndex& node : test::preOrder(tree()->model())) {
        const std::optional<tp> record = tree()->recordOf(node);
        if (record && record->kind == DocumentNodes::kindText(NodeKind::File) &&
            record->id.toLongLong() == fileid)
            return node;
    }
    return {};
}

void TestDocumentPaths::clickDocument(qint64 fileid) {
    const QModelIndex node = nodeOf(fileid);
    QVERIFY2(node.isValid(), qPrintable(QString::number(fileid)));
    test::clickItem(tree(), node);
    QCOMPARE(test::currentText(*dt3(), "fileid"), QString::number(fileid));
}

// Word, notepad and Acrobat of the old office are not on this desktop: each document that the
// tree shows opens in the desktop's default application, at its file under the mapped folder.
void TestDocumentPaths::opensEveryImportedDocumentThroughTheMapping() {
    makeWindow();
    int opened = 0;
    for (const Document& d : kDocuments) {
        if (!nodeOf(d.fileid).isValid()) continue;  // a document the tree does not show
        clickDocument(d.fileid);
        m_started.clear();
        ErrorBoxHook::reset();
        QTest::mouseClick(m_window->findChild<QPushButton*>("Button1"), Qt::LeftButton);
        if (!*d.local) {
            // No file after mapping: the box names where it was looked for; nothing starts.
            QCOMPARE(m_started.size(), 0);
            QCOMPARE(ErrorBoxHook::count(), 1);
            QVERIFY2(ErrorBoxHook::lastText().contains(local("D/IT/network diagram.vsd")),
                     qPrintable(ErrorBoxHook::lastText()));
            continue;
        }
        QCOMPARE(ErrorBoxHook::count(), 0);
        QCOMPARE(m_started.size(), 1);
        QCOMPARE(m_started.first().kind, LaunchCommand::Kind::DefaultApplication);
        QCOMPARE(m_started.first().url, QUrl::fromLocalFile(local(d.local)));
        // Nothing stored changed.
        QCOMPARE(storedPath(d.fileid), QString::fromUtf8(d.stored));
        ++opened;
    }
    QVERIFY2(opened >= 8, qPrintable(QString::number(opened)));
    ErrorBoxHook::reset();
}

void TestDocumentPaths::programsOfThisDesktopOpenTheirTypes() {
    const QString viewer = local("bin/viewer");
    QVERIFY(QDir().mkpath(local("bin")));
    QFile script(viewer);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n");
    script.close();
    QVERIFY(script.setPermissions(script.permissions() | QFileDevice::ExeOwner));
    DesktopSettings desktop = dm1->desktop();
    desktop.addFromText(QStringLiteral("[programs]\n純文字 = %1\n").arg(viewer));
    dm1->setDesktop(desktop);
    makeWindow();

    // Type 純文字 (notepad.exe stored): this desktop's viewer, in the mapped folder.
    clickDocument(2);
    QTest::mouseClick(m_window->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QCOMPARE(m_started.size(), 1);
    QCOMPARE(m_started.first().kind, LaunchCommand::Kind::Program);
    QCOMPARE(m_started.first().program, viewer);
    QCOMPARE(m_started.first().arguments, QStringList{"PO 2019.txt"});
    QCOMPARE(m_started.first().workingDirectory, local("D/公文/2019/"));
    // Word 文件 names none here: the default application.
    m_started.clear();
    clickDocument(1);
    QTest::mouseClick(m_window->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QCOMPARE(m_started.size(), 1);
    QCOMPARE(m_started.first().kind, LaunchCommand::Kind::DefaultApplication);
    QCOMPARE(ErrorBoxHook::count(), 0);
}

void TestDocumentPaths::browseStartsAtTheMappedFileAndStoresTheStoredForm() {
    makeWindow();
    clickDocument(8);
    const QString chosen = local("E/人事部/考勤/2019 03/三月份 考勤表.pdf");
    FileDialog::setNextFileName(chosen);
    QTest::mouseClick(m_window->findChild<QPushButton*>("Button2"), Qt::LeftButton);
    QCOMPARE(FileDialog::lastOfferedFileName(), local("E/人事部/考勤/2019 01/一月份 考勤表.pdf"));
    QCOMPARE(test::currentText(*dt3(), "filepath"),
             QStringLiteral("e:\\人事部\\考勤\\2019 03\\三月份 考勤表.pdf"));
    dt3()->Post();
    QCOMPARE(storedPath(8), QStringLiteral("e:\\人事部\\考勤\\2019 03\\三月份 考勤表.pdf"));
}

void TestDocumentPaths::dropStoresTheStoredForm_data() {
    QTest::addColumn<QString>("dropped");  // below the test's folder, or absolute
    QTest::addColumn<QString>("stored");
    QTest::newRow("under a share") << "share/人事/命令 003.doc"
                                   << "\\\\SERVER\\share\\人事\\命令 003.doc";
    QTest::newRow("longest folder") << "D/公文/2019/新.doc"
                                    << "d:\\公文\\2019\\新.doc";
    QTest::newRow("not under a mapped folder") << "/srv/elsewhere/x.doc"
                                               << "/srv/elsewhere/x.doc";
}

void TestDocumentPaths::dropStoresTheStoredForm() {
    QFETCH(QString, dropped);
    QFETCH(QString, stored);
    if (!dropped.startsWith(QLatin1Char('/'))) dropped = m_files.filePath(dropped);
    makeWindow();
    clickDocument(6);
    QWidget* target = m_window->findChild<DbGrid*>("DBGrid1")->viewport();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(dropped)});
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QCOMPARE(test::currentText(*dt3(), "filepath"), stored);
    dt3()->Post();
    QCOMPARE(storedPath(6), stored);
}

// The share's checks never return; the window opens, marks what it could check, counts it and
// posts, and leaves the share out.
void TestDocumentPaths::missingFilesAreMarkedWhileAShareHangs() {
    share().hang(local("share"));
    FileChecks::setChecker([](const QString& path) { return share().check(path); });
    makeWindow();
    m_window->fileChecks()->setPatience(300);
    auto* label = m_window->findChild<QLabel*>("lbMissing");
    QVERIFY(label);

    QTRY_VERIFY(label->isVisible());
    QCOMPARE(label->text(), QStringLiteral("1 份文件找不到檔案"));
    QTRY_COMPARE(m_window->fileChecks()->silentFolders(), QStringList{local("share")});
    QVERIFY(share().hung() >= 1);

    // The tree and the grid grey the missing document and say why.
    const QModelIndex missing = nodeOf(12);
    QVERIFY(missing.isValid());
    QCOMPARE(missing.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
    QCOMPARE(missing.data(Qt::ToolTipRole).toString(),
             QStringLiteral("找不到檔案：%1").arg(local("D/IT/network diagram.vsd")));
    const QModelIndex present = nodeOf(9);
    QVERIFY(!present.data(Qt::ForegroundRole).isValid());
    QVERIFY(present.data(Qt::ToolTipRole).toString().isEmpty());
    // The documents on the share are not known, so not marked.
    QVERIFY(!nodeOf(6).data(Qt::ForegroundRole).isValid());
    clickDocument(12);
    auto* grid = m_window->findChild<DbGrid*>("DBGrid1");
    const QModelIndex cell = grid->model()->index(dt3()->RecNo(), 0);
    QCOMPARE(cell.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray));
    QVERIFY(cell.data(Qt::ToolTipRole).toString().contains(local("D/IT/network diagram.vsd")));

    // A post goes through. The file made meanwhile: an answer younger than the keep time is
    // reused, so the mark stays; once answers are not kept the rebuild's check takes it away.
    QFile made(local("D/IT/network diagram.vsd"));
    QVERIFY(QDir().mkpath(local("D/IT")));
    QVERIFY(made.open(QIODevice::WriteOnly));
    made.close();
    QTRY_VERIFY(!m_window->fileChecks()->isChecking());
    QSignalSpy checked(m_window->fileChecks(), &FileChecks::changed);
    dt3()->Edit();
    dt3()->FieldByName("filename")->setAsString(QStringLiteral("網路圖"));
    dt3()->Post();
    QCOMPARE(m_db->value("SELECT filename FROM file WHERE fileid = 12").toString(),
             QStringLiteral("網路圖"));
    QTRY_VERIFY(checked.count() > 0 && !m_window->fileChecks()->isChecking());
    QVERIFY(label->isVisible());
    m_window->fileChecks()->setKeepFor(0);
    dt3()->Edit();
    dt3()->FieldByName("filename")->setAsString(QStringLiteral("網路架構圖"));
    dt3()->Post();
    QTRY_VERIFY(!label->isVisible());
    QVERIFY(!nodeOf(12).data(Qt::ForegroundRole).isValid());
}

void TestDocumentPaths::openChecked() {
    // Files that other tests made in the folder they share.
    for (const char* made : {"D/IT/network diagram.vsd", "C/manual.txt"})
        QVERIFY(!QFile::exists(local(made)) || QFile::remove(local(made)));
    FileChecks::setChecker([](const QString& path) { return asked().check(path); });
    makeWindow();
    QTRY_VERIFY(m_window->fileChecks()->lastGiven() > 0 && !m_window->fileChecks()->isChecking());
    QVERIFY(m_window->fileChecks()->lastWasWhole());
    asked().take();
}

void TestDocumentPaths::postAndWaitForTheCheck() {
    QSignalSpy checked(m_window->fileChecks(), &FileChecks::changed);
    dt3()->Post();
    QCOMPARE(dt3()->State(), DataSetState::Browse);
    QTRY_VERIFY(checked.count() > 0 && !m_window->fileChecks()->isChecking());
}

QStringList TestDocumentPaths::markedDocuments() const {
    QStringList marked;
    for (const Document& d : kDocuments)
        if (m_window->fileChecks()->isMissing(d.fileid)) marked << QString::number(d.fileid);
    return marked;
}

void TestDocumentPaths::aSaveChecksOnlyTheDocumentItChanged_data() {
    QTest::addColumn<qint64>("fileid");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("lookedFor");  // below the test's folder; empty: nothing
    QTest::addColumn<QStringList>("marked");
    // Only document 12's file is missing at the start.
    QTest::newRow("path to a missing file") << qint64(9) << "filepath"
                                            << "C:\\Backup\\gone.txt"
                                            << "C/Backup/gone.txt" << QStringList{"9", "12"};
    QTest::newRow("path to a file that is there") << qint64(12) << "filepath"
                                                  << "C:\\Backup\\readme 備份.txt"
                                                  << "C/Backup/readme 備份.txt" << QStringList{};
    QTest::newRow("missing file's name only") << qint64(12) << "filename"
                                              << "網路圖"
                                              << "" << QStringList{"12"};
    QTest::newRow("no path") << qint64(12) << "filepath"
                             << ""
                             << "" << QStringList{};
}

// A save hands the checks the saved document alone: the others keep their marks, unasked.
void TestDocumentPaths::aSaveChecksOnlyTheDocumentItChanged() {
    QFETCH(qint64, fileid);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, lookedFor);
    QFETCH(QStringList, marked);
    openChecked();
    QCOMPARE(markedDocuments(), QStringList{"12"});
    const size_t documents =
        size_t(m_db->value("SELECT COUNT(*) FROM file WHERE filepath IS NOT NULL").toLongLong());
    QCOMPARE(m_window->fileChecks()->lastGiven(), documents);

    clickDocument(fileid);
    dt3()->Edit();
    if (value.isEmpty())
        dt3()->FieldByName(field)->setValue(QVariant());
    else
        dt3()->FieldByName(field)->setAsString(value);
    postAndWaitForTheCheck();
    QVERIFY(!m_window->fileChecks()->lastWasWhole());
    QCOMPARE(m_window->fileChecks()->lastGiven(), size_t(1));
    // An answer younger than the keep time stands for a path that did not change.
    QCOMPARE(asked().take(),
             lookedFor.isEmpty() ? QStringList{} : QStringList{m_files.filePath(lookedFor)});
    QCOMPARE(markedDocuments(), marked);
    auto* label = m_window->findChild<QLabel*>("lbMissing");
    QCOMPARE(label->isVisible(), !marked.isEmpty());
    if (!marked.isEmpty())
        QCOMPARE(label->text(), QStringLiteral("%1 份文件找不到檔案").arg(marked.size()));
    QCOMPARE(nodeOf(fileid).data(Qt::ForegroundRole).isValid(),
             marked.contains(QString::number(fileid)));
}

void TestDocumentPaths::aDeletedDocumentLosesItsMark() {
    openChecked();
    clickDocument(9);
    dt3()->Edit();
    dt3()->FieldByName("filepath")->setAsString(QStringLiteral("C:\\Backup\\gone.txt"));
    postAndWaitForTheCheck();
    QCOMPARE(asked().take(), QStringList{local("C/Backup/gone.txt")});
    QCOMPARE(markedDocuments(), (QStringList{"9", "12"}));
    auto* label = m_window->findChild<QLabel*>("lbMissing");
    QCOMPARE(label->text(), QStringLiteral("2 份文件找不到檔案"));

    clickDocument(12);
    QSignalSpy checked(m_window->fileChecks(), &FileChecks::changed);
    dt3()->Delete();
    QCOMPARE(m_db->value("SELECT COUNT(*) FROM file WHERE fileid = 12").toInt(), 0);
    QTRY_VERIFY(checked.count() > 0);
    QVERIFY(!m_window->fileChecks()->lastWasWhole());
    QCOMPARE(m_window->fileChecks()->lastGiven(), size_t(0));
    QCOMPARE(asked().take(), QStringList{});
    QCOMPARE(markedDocuments(), QStringList{"9"});
    QCOMPARE(label->text(), QStringLiteral("1 份文件找不到檔案"));
}

void TestDocumentPaths::marksAfterASaveThatTookInOtherChanges_data() {
    QTest::addColumn<QString>("also");  // what else happened before the save
    QTest::addColumn<bool>("whole");    // whether every document is checked
    QTest::addColumn<QStringList>("marked");
    QTest::newRow("nothing else") << "" << false << QStringList{};
    // D:\ now maps to a folder where nothing is; documents 1, 2, 3 map through the longer
    // D:\公文\2019, still there.
    QTest::newRow("the folders moved") << "folders" << true << QStringList{"5", "11"};
    // Too many to patch the tree: it is built anew.
    QTest::newRow("many documents added") << "many" << true << QStringList{};
}

// Another desktop stored a path to a file that is there for the missing document; the save
// takes that in. When the tree is built anew or the files are looked for elsewhere, every
// document is checked again.
void TestDocumentPaths::marksAfterASaveThatTookInOtherChanges() {
    QFETCH(QString, also);
    QFETCH(bool, whole);
    QFETCH(QStringList, marked);
    openChecked();
    QCOMPARE(markedDocuments(), QStringList{"12"});
    m_db->exec("UPDATE file SET filepath = ? WHERE fileid = 12",
               {QStringLiteral("C:\\manual.txt")});
    QFile made(local("C/manual.txt"));
    QVERIFY(made.open(QIODevice::WriteOnly));
    if (also == "folders") {
        DesktopSettings desktop = dm1->desktop();
        desktop.addFromText(QStringLiteral("[paths]\nD:\\ = %1\n").arg(local("elsewhere")));
        dm1->setDesktop(desktop);
    } else if (also == "many") {
        m_db->exec(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
            "INSERT INTO file (depid, catid, fileno, filename) "
            "SELECT (SELECT depid FROM file WHERE fileid = 1), "
            "(SELECT catid FROM file WHERE fileid = 1), 'N' || i, '新增' FROM n",
            {300});
    }
    clickDocument(1);
    dt3()->Edit();
    dt3()->FieldByName("filename")->setAsString(QStringLiteral("預算"));
    postAndWaitForTheCheck();
    QCOMPARE(m_window->fileChecks()->lastWasWhole(), whole);
    const size_t documents =
        size_t(m_db->value("SELECT COUNT(*) FROM file WHERE filepath IS NOT NULL").toLongLong());
    QCOMPARE(m_window->fileChecks()->lastGiven(), whole ? documents : size_t(2));
    QCOMPARE(markedDocuments(), marked);
    const QStringList looked = asked().take();
    QVERIFY2(looked.contains(local("C/manual.txt")), qPrintable(looked.join(", ")));
}

// Checks again only once every document was checked with the same folders; one that takes
// the place of another still under way checks what that one had not answered.
void TestDocumentPaths::checkingAgainLeavesNothingUnderWayUnchecked() {
    share().hang(local("slow"));
    FileChecks::setChecker([](const QString& path) { return share().check(path); });
    FileChecks checks;
    checks.setPatience(60000);
    const PathMap paths = dm1->desktop().paths;
    const auto documents = [this](std::initializer_list<std::pair<qint64, const char*>> list) {
        StoredPaths stored;
        for (const auto& [fileid, relative] : list) stored.add(fileid, local(relative).toUtf8());
        return stored;
    };
    const auto missing = [&checks] {
        QList<qint64> ids;
        for (qint64 id = 1; id <= 5; ++id)
            if (checks.isMissing(id)) ids << id;
        return ids;
    };
    QVERIFY(!checks.canCheckAgain(paths));
    checks.check(documents({{1, "gone/a"}, {2, "slow/b"}, {3, "C/Backup/readme 備份.txt"}}), paths);
    QTRY_VERIFY(share().hung() >= 1);
    // The whole check is under way.
    QVERIFY(!checks.canCheckAgain(paths));
    share().release();
    QTRY_VERIFY(!checks.isChecking());
    QCOMPARE(missing(), (QList<qint64>{1, 2}));
    QVERIFY(checks.canCheckAgain(paths));
    PathMap moved = paths;
    moved.add(QStringLiteral("Z:\\"), local("Z"));
    QVERIFY(!checks.canCheckAgain(moved));

    const int hungBefore = share().hung();
    share().hang(local("slow"));
    checks.checkAgain(documents({{4, "slow/d"}}), {}, paths);
    QTRY_VERIFY(share().hung() > hungBefore);
    // In place of the one hanging: 4 is checked with 5, 1's mark goes at once.
    QSignalSpy changed(&checks, &FileChecks::changed);
    checks.checkAgain(documents({{5, "gone/e"}}), {1}, paths);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(checks.lastGiven(), size_t(1));
    QVERIFY(!checks.lastWasWhole());
    QCOMPARE(missing(), (QList<qint64>{2}));
    share().release();
    QTRY_VERIFY(!checks.isChecking());
    QCOMPARE(missing(), (QList<qint64>{2, 4, 5}));
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    Application::installFailureHandler();
    ErrorBoxHook::setCaught(true);
    TestDocumentPaths test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_documentpaths.moc"
