#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QMimeData;
class QWidget;

namespace paper {

// Takes a file dragged from the file manager and dropped on a widget or on any widget inside
// it: the drop gives the file's full path to a handler. Drags of anything else (text, several
// files) go on to the widgets as before.
class FileDrop : public QObject {
    Q_OBJECT
public:
    // accepts says whether a file can be taken now; dropped takes its path.
    FileDrop(std::function<bool()> accepts, std::function<void(const QString&)> dropped,
             QObject* parent = nullptr);

    // Watches area and every widget inside it now.
    void watch(QWidget* area);

    // The local file that the data carries, when it carries exactly one; empty otherwise.
    static QString fileOf(const QMimeData* data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool()> m_accepts;
    std::function<void(const QString&)> m_dropped;
};

}  // namespace paper
