#pragma once

#include <QHash>
#include <QString>
#include <QTextStream>
#include <algorithm>

namespace paper::bench {

// A figure of the first run in a fresh process: its ms, and their ratio to the bare read that
// the same process took right after it (negative when not measured).
struct FirstRun {
    double ms = -1;
    double ratio = -1;
};

// What the fresh processes reported: of each time, the one with the best ratio to its own
// process's bare read, which a machine that changes speed between processes does not move;
// of each memory figure, the largest.
class Fresh {
public:
    void take(const QHash<QString, double>& values) {
        const double bare = values.value(QStringLiteral("bareafter"), 0);
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            if (it.key() == QLatin1String("bareafter")) continue;
            if (it.key().startsWith(QLatin1String("peak"))) {
                m_peaks[it.key()] = std::max(m_peaks.value(it.key(), 0), qint64(it.value()));
                continue;
            }
            if (bare <= 0) continue;
            const FirstRun run{it.value(), it.value() / bare};
            auto at = m_times.find(it.key());
            if (at == m_times.end() || run.ratio < at->ratio) m_times.insert(it.key(), run);
        }
    }
    FirstRun time(const QString& name) const { return m_times.value(name); }
    qint64 peak(const QString& name) const { return m_peaks.value(name, 0); }

private:
    QHash<QString, FirstRun> m_times;
    QHash<QString, qint64> m_peaks;
};

inline void printHeader(QTextStream& out) {
    out << qSetFieldWidth(40) << Qt::left << "figure" << qSetFieldWidth(0) << Qt::right
        << "     warm ms   ratio   first ms   ratio\n";
}

// One line of the benchmark's output: the warm figure in ms and as a ratio to the bare read,
// and the first run's.
inline void printFigure(QTextStream& out, const QString& what, double warm, const FirstRun& first,
                        double bare) {
    const int precision = warm / bare < 0.1 ? 4 : 2;
    const auto cell = [&](double ms, double ratio) {
        if (ms < 0) return QStringLiteral("%1 %2").arg(QString(), 10).arg(QString(), 7);
        return QStringLiteral("%1 %2")
            .arg(QString::number(ms, 'f', 3), 10)
            .arg(QString::number(ratio, 'f', precision), 7);
    };
    out << qSetFieldWidth(40) << Qt::left << what << qSetFieldWidth(0) << Qt::right
        << cell(warm, warm / bare) << " " << cell(first.ms, first.ratio) << "\n";
}

}  // namespace paper::bench

// One line of a further figure: in ms and as a ratio to the bare read.
inline void printFigure(QTextStream& out, const QString& what, double ms, double bare) {
    out << qSetFieldWidth(44) << Qt::left << what << qSetFieldWidth(0) << Qt::right
        << QString::number(ms, 'f', 3) << " ms   " << QString::number(ms / bare, 'f', 4)
        << " x bare read\n";
}
