#pragma once

// Small child windows for the frame's tests: each has a line edit to take the focus, counts
// its FormCreate and FormClose, and records what happens to it in a shared log.

#include <QLineEdit>
#include <QStringList>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/childwindow.h"

using namespace paper;

namespace testwin {

inline QStringList& log() {
    static QStringList entries;
    return entries;
}

}  // namespace testwin

class TestWindow : public ChildWindow {
    Q_OBJECT
public:
    explicit TestWindow(const QString& name, QWidget* parent = nullptr)
        : ChildWindow(parent), m_name(name) {
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("content"));
        auto* layout = new QVBoxLayout(content);
        edit = new QLineEdit(content);
        edit->setObjectName(QStringLiteral("edit"));
        layout->addWidget(edit);
        setWidget(content);
        setWindowTitle(name);
        setObjectName(QStringLiteral("fm") + name.mid(3).toLower());
        resize(320, 200);
    }
    ~TestWindow() override { testwin::log() << m_name + QStringLiteral(":destroy"); }

    QLineEdit* edit = nullptr;
    int formCreates = 0;
    int formCloses = 0;
    CloseAction closeAction = CloseAction::Free;

protected:
    void FormCreate() override {
        ++formCreates;
        testwin::log() << m_name + QStringLiteral(":create");
    }
    void FormClose(CloseAction& action) override {
        ++formCloses;
        testwin::log() << m_name + QStringLiteral(":close");
        action = closeAction;
    }

private:
    QString m_name;
};

class TfmAlpha : public TestWindow {
    Q_OBJECT
public:
    explicit TfmAlpha(QWidget* parent = nullptr) : TestWindow(QStringLiteral("TfmAlpha"), parent) {}

protected:
    TfmAlpha(const QString& name, QWidget* parent) : TestWindow(name, parent) {}
};

class TfmBeta : public TestWindow {
    Q_OBJECT
public:
    explicit TfmBeta(QWidget* parent = nullptr) : TestWindow(QStringLiteral("TfmBeta"), parent) {}
};

// Derived from TfmAlpha: OpenChild(TfmAlpha) must not take it for a TfmAlpha.
class TfmGamma : public TfmAlpha {
    Q_OBJECT
public:
    explicit TfmGamma(QWidget* parent = nullptr) : TfmAlpha(QStringLiteral("TfmGamma"), parent) {}
};

// Takes its restored position from its own settings, as the reference data windows do.
class TfmPlaced : public TestWindow {
    Q_OBJECT
public:
    explicit TfmPlaced(QWidget* parent = nullptr)
        : TestWindow(QStringLiteral("TfmPlaced"), parent) {}
    static inline QSize lastClientSize;
    static inline QRect lastMainFrame;

    QRect initialGeometry(const QSize& clientSize, const QRect& mainFrame) const override {
        lastClientSize = clientSize;
        lastMainFrame = mainFrame;
        return {qMax(0, (clientSize.width() - 300) / 2), qMax(0, (clientSize.height() - 200) / 2),
                300, 200};
    }
};

// Its creation handler fails, as a window whose tables cannot open.
class TfmFailing : public TestWindow {
    Q_OBJECT
public:
    explicit TfmFailing(QWidget* parent = nullptr)
        : TestWindow(QStringLiteral("TfmFailing"), parent) {}

protected:
    void FormCreate() override {
        TestWindow::FormCreate();
        throw std::runtime_error("cannot open the tables");
    }
};
