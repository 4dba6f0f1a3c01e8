#pragma once

// Shared by the controls tests: an application object that keeps failures thrown out of event
// handlers (as the program's own handler does, but recording them for the test), and the
// cursors and rows they work on.

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>
#include <QtTest>
#include <exception>
#include <memory>

#include "controls/failure.h"
#include "cursor/datasource.h"
#include "cursor/field.h"
#include "cursor/tablecursor.h"
#include "cursorkit.h"
#include "register/datamodule.h"
#include "storage/sqlite/sqliteengine.h"
#include "testdb.h"
#include "widgetkit.h"

namespace paper::test {

// Failures that reach the top of an event handler end there, as in the program.
class ControlsTestApplication : public QApplication {
public:
    ControlsTestApplication(int& argc, char** argv) : QApplication(argc, argv) { recordFailures(); }

    // The controls hand their failures here, as the program's frame has them do.
    void recordFailures() {
        setFailureFunction([this](std::exception_ptr failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                m_failures << QString::fromUtf8(e.what());
            }
        });
    }

    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& failure) {
            m_failures << QString::fromUtf8(failure.what());
            return false;
        }
    }

    static ControlsTestApplication* instance() {
        return static_cast<ControlsTestApplication*>(QCoreApplication::instance());
    }
    QStringList takeFailures() { return std::exchange(m_failures, {}); }

private:
    QStringList m_failures;
};

inline QStringList takeFailures() { return ControlsTestApplication::instance()->takeFailures(); }

// A file whose writes the engine refuses: CanModify is false on its cursors.
class ReadOnlyEngine : public SqliteEngine {
public:
    bool canWrite() const override { return false; }
};

// The document type cursor on the register's connection.
inline std::unique_ptr<TableCursor> makeTypeCursor(const TestDb& db,
                                                   const QString& name = QStringLiteral("dt1")) {
    auto cursor = std::make_unique<TableCursor>();
    cursor->setObjectName(name);
    cursor->setConnection(db.connection());
    cursor->declareTable(schema::filetype());
    // Narrower than the column, so that the tests reach the width with a short path.
    cursor->FieldByName(QStringLiteral("exename"))->setSize(100);
    return cursor;
}

// A data source over the cursor, to bind controls to it.
inline std::unique_ptr<DataSource> sourceOf(TableCursor& cursor) {
    auto source = std::make_unique<DataSource>();
    source->setDataSet(&cursor);
    return source;
}

inline void addTypes(const TestDb& db, const QStringList& names) {
    for (const QString& name : names)
        db.insert(QStringLiteral("INSERT INTO filetype (filetypename, exename) VALUES (?, ?)"),
                  {name, QStringLiteral("/usr/bin/") + name});
}

// The type names as stored in the file, in the order they were added.
inline QStringList storedTypes(const TestDb& db) {
    QStringList names;
    for (const auto& row :
         db.rows(QStringLiteral("SELECT filetypename FROM filetype ORDER BY filetypeid")))
        names << row.value(0).toString();
    return names;
}

// The document cursor on the register's connection.
inline std::unique_ptr<TableCursor> makeFileCursor(const TestDb& db,
                                                   const QString& name = QStringLiteral("dt3")) {
    auto cursor = std::make_unique<TableCursor>();
    cursor->setObjectName(name);
    cursor->setConnection(db.connection());
    cursor->declareTable(schema::file());
    return cursor;
}

// The width cases with characters outside the Basic Multilingual Plane, for a text(50)
// field: what is typed (or pasted) and what the box then holds.
inline void addCharacterWidthRows() {
    const QString smile = QString::fromUcs4(U"\U0001F600");
    const QString a = QStringLiteral("a");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("paste");
    QTest::addColumn<QString>("kept");
    QTest::newRow("49 a and an emoji: at the width")
        << a.repeated(49) + smile << false << a.repeated(49) + smile;
    QTest::newRow("49 emoji: below") << smile.repeated(49) << false << smile.repeated(49);
    QTest::newRow("51 emoji: above") << smile.repeated(51) << false << smile.repeated(50);
    QTest::newRow("50 a and an emoji: above") << a.repeated(50) + smile << false << a.repeated(50);
    QTest::newRow("pasted past the width")
        << a.repeated(48) + smile.repeated(3) << true << a.repeated(48) + smile.repeated(2);
    QTest::newRow("pasted at the width") << smile.repeated(50) << true << smile.repeated(50);
}

}  // namespace paper::test

#define CONTROLS_TEST_MAIN(TestObject)                        \
    int main(int argc, char** argv) {                         \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))   \
            qputenv("QT_QPA_PLATFORM", "offscreen");          \
        paper::test::ControlsTestApplication app(argc, argv); \
        QTEST_SET_MAIN_SOURCE_PATH                            \
        TestObject tc;                                        \
        return QTest::qExec(&tc, argc, argv);                 \
    }
