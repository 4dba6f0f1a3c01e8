// The conflict dialog as the user meets it: a post that another desktop's change refused opens
// it, and its buttons (or Esc) decide what is stored. Two connections, each engine.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "app/conflictdialog.h"
#include "appmain.h"
#include "cursor/tablecursor.h"
#include "cursorkit.h"
#include "register/connection.h"
#include "testdb.h"

using namespace paper;

namespace {

// Runs `answer` on the conflict dialog once it is open (from inside its own loop).
void whenTheDialogOpens(const std::function<void(ConflictDialog&)>& answer) {
    // The timer has no parent and disposes of itself with deleteLater once it has found the
    // dialog. Polling every 10 ms is needed because the dialog is modal: its own loop blocks the
    // code that opened it, so the answer can only come from an event that runs inside that loop.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        auto* dialog = qobject_cast<ConflictDialog*>(QApplication::activeModalWidget());
        // Any other modal widget, or a ConflictDialog that is not yet visible, leaves the timer
        // running for the next tick.
        if (!dialog || !dialog->isVisible()) return;
        // The timer is stopped before answering, so the answer runs once even if its clicks start
        // further event loops.
        poll->stop();
        poll->deleteLater();
        answer(*dialog);
    });
    poll->start();
}

// Buttons are found by object name. QVERIFY2 fails the test with the missing name as its message
// and returns only from this helper.
void click(ConflictDialog& dialog, const QString& name) {
    auto* button = dialog.findChild<QAbstractButton*>(name);
    QVERIFY2(button, qPrintable(name));
    QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace

class TestConflictDialog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data() { test::addEngineRows(); }
    void init() {
        test::useEngineOfThisRow();
        // Each test row installs the dialog, and cleanup clears the resolver, so every row starts
        // from the same state whatever the previous row did.
        ConflictDialog::install();
    }
    void cleanup() { setConflictResolver({}); }

    // Each click is a button's object name, or "Esc" for the key. "stored" is the value expected
    // in the table afterwards, and "posted" says whether the cursor leaves Edit. For example,
    // theirs0 then post takes the other desktop's value and stores it.
    void aChangedRowIsAnsweredByItsButtons_data() {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("posted");
        QTest::newRow("存檔 keeps mine") << QStringList{"post"} << "mine" << true;
        QTest::newRow("別人的, then 存檔") << QStringList{"theirs0", "post"} << "theirs" << true;
        QTest::newRow("繼續編輯") << QStringList{"keepEditing"} << "theirs" << false;
        QTest::newRow("Esc") << QStringList{"Esc"} << "theirs" << false;
    }
    void aChangedRowIsAnsweredByItsButtons() {
        QFETCH(QStringList, clicks);
        QFETCH(QString, stored);
        QFETCH(bool, posted);
        test::TestDb db;
        db.exec("INSERT INTO dep (depname) VALUES ('read')");
        // The cursor goes through its own Connection while db.exec writes directly, so the UPDATE
        // after Edit acts as another desktop's change that the cursor does not see.
        Connection other;
        other.setConnectionString(db.connectionString());
        TableCursor c;
        c.setObjectName("dt1");
        c.setConnection(&other);
        c.setTableName("dep");
        c.addField("depid", ColumnKind::AutoKey);
        c.addField("depname", ColumnKind::Text, 50, QStringLiteral("部門"));
        c.Open();
        c.Edit();
        c.FieldByName("depname")->setAsString("mine");
        db.exec("UPDATE dep SET depname = 'theirs'");

        QStringList shown;
        // The answer is armed before Post because Post blocks inside the dialog's loop. The labels
        // are read before any click, while the dialog still shows all four values.
        whenTheDialogOpens([&](ConflictDialog& dialog) {
            for (QLabel* label : dialog.findChildren<QLabel*>()) shown << label->text();
            for (const QString& name : clicks) {
                if (name == "Esc")
                    QTest::keyClick(&dialog, Qt::Key_Escape);
                else
                    click(dialog, name);
            }
        });
        // messageOf runs Post and returns the failure it reported. The message is only checked
        // when the row was not posted.
        const QString message = test::messageOf([&] { c.Post(); });

        // The dialog must show the field's caption, the value read at Open, the other desktop's
        // value and the user's own value.
        QVERIFY2(shown.contains("部門") && shown.contains("read") && shown.contains("theirs") &&
                     shown.contains("mine"),
                 qPrintable(shown.join('|')));
        QCOMPARE(db.value("SELECT depname FROM dep").toString(), stored);
        // Posting returns the cursor to Browse holding the stored value. Otherwise it stays in
        // Edit with "mine", and Post reports that the row cannot be located.
        QCOMPARE(c.State(), posted ? DataSetState::Browse : DataSetState::Edit);
        QCOMPARE(c.FieldByName("depname")->AsString(), posted ? stored : QStringLiteral("mine"));
        if (!posted) QVERIFY(message.startsWith("Row cannot be located"));
    }

    void aDeletedRowIsStoredAgainOrDropped_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("rows");
        QTest::newRow("存成新的一筆") << "storeAsNew" << 1;
        QTest::newRow("放棄我的修改") << "drop" << 0;
    }
    void aDeletedRowIsStoredAgainOrDropped() {
        QFETCH(QString, button);
        QFETCH(int, rows);
        test::TestDb db;
        db.exec("INSERT INTO filetype (filetypename) VALUES ('文書')");
        Connection other;
        other.setConnectionString(db.connectionString());
        TableCursor c;
        c.setObjectName("dt1");
        c.setConnection(&other);
        c.setTableName("filetype");
        c.addField("filetypeid", ColumnKind::AutoKey);
        c.addField("filetypename", ColumnKind::Text, 50);
        c.Open();
        c.Edit();
        c.FieldByName("filetypename")->setAsString("mine");
        // Deleting through the test database removes the row the cursor is editing, so Post meets
        // a row that no longer exists.
        db.exec("DELETE FROM filetype");
        QString text;
        whenTheDialogOpens([&](ConflictDialog& dialog) {
            text = dialog.findChild<QLabel*>("ConflictText")->text();
            click(dialog, button);
        });
        test::messageOf([&] { c.Post(); });
        QVERIFY2(text.contains(QStringLiteral("已經被別人刪除")), qPrintable(text));
        // storeAsNew inserts "mine" again, leaving 1 row, and drop leaves 0. Both end in Browse,
        // and the cursor is empty only when the row was dropped.
        QCOMPARE(db.count("filetype"), rows);
        QCOMPARE(c.State(), DataSetState::Browse);
        if (rows) QCOMPARE(db.value("SELECT filetypename FROM filetype").toString(), "mine");
        QCOMPARE(c.IsEmpty(), rows == 0);
    }
};

PAPER_TEST_MAIN(TestConflictDialog)
#include "tst_conflictdialog.moc"
