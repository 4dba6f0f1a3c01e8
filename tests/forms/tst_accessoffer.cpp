// An Access register where the register should be: the program asks once per open whether to
// convert it, through the confirmation box, and shows the converted register in its windows.

#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "app/accessoffer.h"
#include "app/application.h"
#include "app/askconfirm.h"
#include "appmain.h"
#include "controls/dbgrid.h"
#include "cursor/tablecursor.h"
#include "formhost.h"
#include "forms/categorywindow.h"
#include "forms/departmentwindow.h"
#include "import/accessreader.h"
#include "register/connection.h"
#include "register/datamodule.h"
#include "storage/dberror.h"
#include "testdb.h"

using namespace paper;
using formtest::Host;

namespace {

// FIXTURES_DIR is a macro given at build time, so the path is a string literal joined with the
// name.
QString fixture(const QString& name) { return QStringLiteral(FIXTURES_DIR "/") + name; }

// SHA-256 of the whole file, or an empty array when it cannot be opened. Two missing files
// therefore compare equal.
QByteArray digest(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
               : QByteArray();
}

// Watches the conversion's progress dialog: whether it showed, its frame, every label it had.
struct ProgressWatch : QObject {
    // Set by the first Show event of a progress dialog itself, together with flags.
    bool shown = false;
    Qt::WindowFlags flags;
    QStringList labels;
    // Filters every object's events; the filter is removed from the application when the watch is
    // destroyed.
    ProgressWatch() { qApp->installEventFilter(this); }
    // Matches a progress dialog, or any direct child of one such as its label. It never consumes
    // an event, because it always returns false.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The dialog's own events and its label's paints.
        auto* dialog = qobject_cast<QProgressDialog*>(watched);
        if (!dialog && watched->parent())
            dialog = qobject_cast<QProgressDialog*>(watched->parent());
        if (!dialog) return false;
        // Only the dialog's own Show counts, so that a child being shown does not overwrite flags.
        if (event->type() == QEvent::Show && dialog == watched) {
            shown = true;
            flags = dialog->windowFlags();
        }
        // The label text is read on every matched event, so each text the dialog passes through is
        // caught once, in the order it first appeared.
        if (!labels.contains(dialog->labelText())) labels << dialog->labelText();
        return false;
    }
};

}  // namespace

class TestAccessOffer : public QObject {
    Q_OBJECT

private slots:
    // The register starts without its file: each test copies an Access file into m_db->path(). The
    // offer is installed on con1 before any window can open it, and the question counters are
    // reset.
    void init() {
        m_db = std::make_unique<test::TestDb>(false);
        installAccessOffer(*m_db->module()->con1());
        m_host = std::make_unique<Host>();
        AskConfirmHook::reset();
    }
    // The host goes first, so its windows are closed while the register still exists.
    void cleanup() {
        m_host.reset();
        m_db.reset();
        AskConfirmHook::reset();
    }

    void okConvertsAndTheWindowsShowTheRegister() {
        QVERIFY(QFile::copy(fixture("paper/paper.mdb"), m_db->path()));
        const QByteArray original = digest(m_db->path());
        const int failures = Application::failureCount();

        // The question comes from inside open(), while the window's creation handler runs, so the
        // answer has to be set beforehand.
        AskConfirmHook::setNextAnswer(true);
        Tfmdep* dep = m_host->open<Tfmdep>();
        QCOMPARE(AskConfirmHook::questionCount(), 1);
        QCOMPARE(
            AskConfirmHook::lastQuestion(),
            QStringLiteral("paper.mdb 是 Access 資料庫。要轉換成本程式的格式嗎？原檔案會保留為 "
                           "paper-access.mdb。"));
        // An unchanged failure count shows that the conversion and the open recorded nothing.
        QCOMPARE(Application::failureCount(), failures);
        auto* grid = dep->findChild<DbGrid*>(QStringLiteral("DBGrid1"));
        QVERIFY(dep->findChild<TableCursor*>(QStringLiteral("dt1"))->Active());
        QCOMPARE(grid->model()->rowCount(), 3);
        QCOMPARE(grid->model()->index(0, 0).data().toString(), QStringLiteral("總務部"));
        QCOMPARE(grid->model()->index(2, 0).data().toString(), QStringLiteral("資訊部"));

        // The original is kept whole; the register is now the program's own.
        const QString kept = QDir(m_db->folder()).filePath("paper-access.mdb");
        QCOMPARE(digest(kept), original);
        QVERIFY(!AccessReader::isAccessFile(m_db->path()));
        // The 12 file rows of the fixture; the progress test expects the same 12 / 12 count.
        QCOMPARE(m_db->count("file"), 12);

        // Another window asks nothing more.
        Tfmcat* cat = m_host->open<Tfmcat>();
        // Still one question: the second window opens the register that is already converted.
        QCOMPARE(AskConfirmHook::questionCount(), 1);
        QVERIFY(cat->findChild<TableCursor*>(QStringLiteral("dt1"))->Active());
        QVERIFY(cat->findChild<TableCursor*>(QStringLiteral("dt2"))->Active());
        QCOMPARE(Application::failureCount(), failures);
    }

    // After Cancel the window stays empty and says why on its bar; the question comes again at
    // its 更新 or at the next window, and once converted every window that stayed empty shows
    // the register.
    void cancelSaysSoAndAsksAgain_data() {
        QTest::addColumn<bool>("byRefresh");
        QTest::newRow("更新 on the bar") << true;
        QTest::newRow("the next window") << false;
    }
    void cancelSaysSoAndAsksAgain() {
        QFETCH(bool, byRefresh);
        QVERIFY(QFile::copy(fixture("paper/paper.mdb"), m_db->path()));
        // Answers Cancel. The helper's checks return only from its inner lambda, so the test has
        // to stop here itself if one of them failed.
        Tfmdep* dep = openFailingAndLeavingTheFile(false);
        if (QTest::currentTestFailed()) return;
        QVERIFY2(Application::lastFailureMessage().contains(QStringLiteral("not converted")),
                 qPrintable(Application::lastFailureMessage()));
        auto* bar = dep->findChild<QWidget*>(QStringLiteral("changeBar"));
        QVERIFY(bar && bar->isVisibleTo(dep));
        const QString said = dep->findChild<QLabel*>(QStringLiteral("changeText"))->text();
        QVERIFY2(said.contains(QStringLiteral("沒有轉換")), qPrintable(said));

        // The answer for the second question, asked either by the refresh button or by the next
        // window's open.
        AskConfirmHook::setNextAnswer(true);
        if (byRefresh) {
            QTest::mouseClick(dep->findChild<QPushButton*>(QStringLiteral("changeRefresh")),
                              Qt::LeftButton);
        } else {
            Tfmcat* cat = m_host->open<Tfmcat>();
            QVERIFY(cat->findChild<TableCursor*>(QStringLiteral("dt1"))->Active());
        }
        QCOMPARE(AskConfirmHook::questionCount(), 2);
        // Polled, since in the next-window case dep may be refilled only after events that follow
        // the open.
        QTRY_VERIFY(dep->findChild<TableCursor*>(QStringLiteral("dt1"))->Active());
        QCOMPARE(dep->findChild<DbGrid*>(QStringLiteral("DBGrid1"))->model()->rowCount(), 3);
        QVERIFY(!bar->isVisibleTo(dep));
        // The count is checked again after dep has filled, to show that refilling it asked nothing
        // more.
        QCOMPARE(AskConfirmHook::questionCount(), 2);
    }

    // While it converts, a dialog shows the rows copied (shown at once here).
    void progressShowsTheRowsCopied() {
        QVERIFY(QFile::copy(fixture("paper/paper.mdb"), m_db->path()));
        // A delay of 0 shows the dialog at once. The scope guard puts 400 back even when a check
        // below returns early.
        setConversionProgressDelay(0);
        const auto delay = qScopeGuard([] { setConversionProgressDelay(400); });
        // Created before the open, so that its filter sees the dialog from its first event.
        ProgressWatch watch;
        AskConfirmHook::setNextAnswer(true);
        Tfmdep* dep = m_host->open<Tfmdep>();
        QVERIFY(dep->findChild<TableCursor*>(QStringLiteral("dt1"))->Active());
        QVERIFY(watch.shown);
        QVERIFY(watch.flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!watch.flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY2(watch.labels.contains(
                     QStringLiteral("正在轉換 Access 資料庫：資料表 file，已複製 12 / 12 筆。")),
                 qPrintable(watch.labels.join(QLatin1Char('\n'))));
        // No modal widget is left once the conversion has finished.
        QVERIFY(!QApplication::activeModalWidget());
    }

    void keepsTheOriginalUnderAFreeName() {
        QVERIFY(QFile::copy(fixture("paper/paper.mdb"), m_db->path()));
        const QDir dir(m_db->folder());
        // Occupies the default name with a 13-byte file, the length of "an older copy", which is
        // checked again after the conversion.
        QFile taken(dir.filePath("paper-access.mdb"));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("an older copy");
        taken.close();

        AskConfirmHook::setNextAnswer(true);
        Tfmdep* dep = m_host->open<Tfmdep>();
        QVERIFY(AskConfirmHook::lastQuestion().endsWith(
            QStringLiteral("原檔案會保留為 paper-access-2.mdb。")));
        QCOMPARE(dep->findChild<DbGrid*>(QStringLiteral("DBGrid1"))->model()->rowCount(), 3);
        QVERIFY(AccessReader::isAccessFile(dir.filePath("paper-access-2.mdb")));
        // The occupying file still has its 13 bytes, so the original was kept under the next name
        // instead.
        QCOMPARE(taken.size(), qint64(13));
    }

    void aFailedImportPutsTheAccessFileBack() {
        // An Access file, but not a register: the import refuses it.
        QVERIFY(QFile::copy(fixture("mdb/jet3_testV1997.mdb"), m_db->path()));
        // QFile::copy carries the fixture's permissions over; the copy is given owner read and
        // write.
        QFile::setPermissions(m_db->path(), QFile::ReadOwner | QFile::WriteOwner);
        // Answers OK, so the import is attempted and refused. The helper then checks that only
        // paper.mdb is left in the folder, with its digest unchanged.
        openFailingAndLeavingTheFile(true);
    }

    // With an application-modal dialog already up, Open throws DbError without asking, and the
    // file stays an Access file.
    void neverAsksOverAnotherBox() {
        QVERIFY(QFile::copy(fixture("paper/paper.mdb"), m_db->path()));
        QDialog other;
        other.setWindowModality(Qt::ApplicationModal);
        other.show();
        QTRY_VERIFY(QApplication::activeModalWidget() == &other);

        AskConfirmHook::setNextAnswer(true);
        QVERIFY_THROWS_EXCEPTION(DbError, m_db->module()->con1()->Open());
        QCOMPARE(AskConfirmHook::questionCount(), 0);
        QVERIFY(AccessReader::isAccessFile(m_db->path()));
        other.close();
    }

    // The asking function opens the same connection again. That inner open throws DbError instead
    // of asking a second time, and the outer open still connects because the function answers
    // true.
    void anOpenFromInsideTheQuestionDoesNotAskAgain() {
        QVERIFY(QFile::copy(fixture("paper/paper.mdb"), m_db->path()));
        Connection* con = m_db->module()->con1();
        int asked = 0;
        bool innerFailed = false;
        // Installs the offer again, with an asking function of the test's own in place of the
        // confirmation box.
        installAccessOffer(*con, [&](const QString&, const QString&) {
            ++asked;
            try {
                con->Open();
            } catch (const DbError&) {
                innerFailed = true;
            }
            return true;
        });
        con->Open();
        QCOMPARE(asked, 1);
        QVERIFY(innerFailed);
        QVERIFY(con->Connected());
    }

private:
    // Opens the department window over the Access file, the question answered as given: one
    // question, the open fails, and the register's folder holds the file alone, unchanged.
    Tfmdep* openFailingAndLeavingTheFile(bool answer) {
        const QByteArray original = digest(m_db->path());
        const int failures = Application::failureCount();
        AskConfirmHook::setNextAnswer(answer);
        Tfmdep* dep = m_host->open<Tfmdep>();
        // Runs the checks in a lambda, so a failing QVERIFY or QCOMPARE returns from the lambda
        // and dep is still handed back to the caller.
        [&] {
            QCOMPARE(AskConfirmHook::questionCount(), 1);
            // Exactly one failure is recorded for the failed open.
            QCOMPARE(Application::failureCount(), failures + 1);
            QVERIFY(!dep->findChild<TableCursor*>(QStringLiteral("dt1"))->Active());
            // Hidden files are listed too, so a hidden leftover of the conversion would also fail
            // the check.
            QCOMPARE(QDir(m_db->folder()).entryList(QDir::Files | QDir::Hidden),
                     QStringList({"paper.mdb"}));
            QCOMPARE(digest(m_db->path()), original);
        }();
        return dep;
    }

    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<Host> m_host;
};

PAPER_TEST_MAIN(TestAccessOffer)
#include "tst_accessoffer.moc"
