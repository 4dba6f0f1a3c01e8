#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTextStream>

namespace paper::paperdb {

// "label done/total" on one line of a terminal, redrawn at most a few times a second and
// cleared at the end. Writes nothing when the stream is not a terminal.
class Progress {
public:
    Progress(QTextStream& stream, bool terminal, QString label, qint64 total);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void setTotal(qint64 total) { m_total = total; }
    void setDone(qint64 done);

private:
    void draw();

    QTextStream& m_stream;
    bool m_terminal;
    QString m_label;
    qint64 m_total;
    qint64 m_done = 0;
    bool m_drawn = false;
    QElapsedTimer m_sinceDraw;
};

}  // namespace paper::paperdb
