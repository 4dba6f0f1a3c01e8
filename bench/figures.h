#pragma once

#include <QHash>
#include <QString>
#include <QTextStream>
#include <algorithm>

namespace paper::bench {

// A time in ms and its ratio to the bare read taken with it, right before or after (negative
// when not measured). Of several runs, the one with the best ratio is kept: a machine whose
// speed changes between runs moves a figure and its bare read together. Runs without a bare
// read keep the best time.
struct Figure {
    double ms = -1;
    double ratio = -1;
    void take(double runMs, double bareMs) {
        if (bareMs <= 0) {
            if (ms < 0 || runMs < ms) ms = runMs;
            return;
        }
        const double runRatio = runMs / bareMs;
        if (ratio < 0 || runRatio < ratio) *this = {runMs, runRatio};
    }
};

// What the fresh processes reported: of each time, the one with the best ratio to its own
// process's bare read; of each memory figure, the largest.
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
            m_times[it.key()].take(it.value(), bare);
        }
    }
    Figure time(const QString& name) const { return m_times.value(name); }
    qint64 peak(const QString& name) const { return m_peaks.value(name, 0); }

private:
    QHash<QString, Figure> m_times;
    QHash<QString, qint64> m_peaks;
};

inline void printHeader(QTextStream& out) {
    out << qSetFieldWidth(40) << Qt::left << "figure" << qSetFieldWidth(0) << Qt::right
        << "     warm ms   ratio   first ms   ratio\n";
}

// One line of the benchmark's output: the warm figure and the first run's, each in ms and as
// a ratio to the bare read.
inline void printFigure(QTextStream& out, const QString& what, const Figure& warm,
                        const Figure& first) {
    const int precision = warm.ratio >= 0 && warm.ratio < 0.1 ? 4 : 2;
    const auto cell = [&](const Figure& f) {
        if (f.ms < 0) return QStringLiteral("%1 %2").arg(QString(), 10).arg(QString(), 7);
        return QStringLiteral("%1 %2")
            .arg(QString::number(f.ms, 'f', 3), 10)
            .arg(QString::number(f.ratio, 'f', precision), 7);
    };
    out << qSetFieldWidth(40) << Qt::left << what << qSetFieldWidth(0) << Qt::right << cell(warm)
        << " " << cell(first) << "\n";
}

}  // namespace paper::bench

// One line of a further figure: in ms and as a ratio to the bare read.
inline void printFigure(QTextStream& out, const QString& what, double ms, double bare) {
    out << qSetFieldWidth(44) << Qt::left << what << qSetFieldWidth(0) << Qt::right
        << QString::number(ms, 'f', 3) << " ms   " << QString::number(ms / bare, 'f', 4)
        << " x bare read\n";
}
