#pragma once

#include <QHash>
#include <QString>
#include <QTextStream>
#include <algorithm>
#include <vector>

namespace paper::bench {

// A time in ms and its ratio to the bare read (negative when not measured).
struct Figure {
    double ms = -1;
    double ratio = -1;
};

// The runs of a figure, each with the bare read taken next to it. This machine's speed changes
// from one second to the next, and not alike for every kind of work: a run and its bare read
// see the same state of it, and only the runs whose bare read was within 15% of the fastest
// count, so that a slow spell neither flatters nor spoils a ratio. Of those, the best ratio.
class Runs {
public:
    // A run without a bare read (bareMs 0) counts only for fastestMs.
    void add(double ms, double bareMs) {
        if (ms >= 0) m_runs.push_back({ms, bareMs});
    }
    Figure best() const {
        double fastest = -1;
        for (const Run& r : m_runs)
            if (r.bare > 0 && (fastest < 0 || r.bare < fastest)) fastest = r.bare;
        Figure result;
        for (const Run& r : m_runs) {
            if (r.bare <= 0 || r.bare > fastest * 1.15) continue;
            if (result.ratio < 0 || r.ms / r.bare < result.ratio) result = {r.ms, r.ms / r.bare};
        }
        return result;
    }
    double fastestMs() const {
        double fastest = -1;
        for (const Run& r : m_runs)
            if (fastest < 0 || r.ms < fastest) fastest = r.ms;
        return fastest;
    }

private:
    struct Run {
        double ms;
        double bare;
    };
    std::vector<Run> m_runs;
};

// What the fresh processes reported: each time with the bare read its process took right after
// it; the largest of each memory figure.
class Fresh {
public:
    void take(const QHash<QString, double>& values) {
        const double bare = values.value(QStringLiteral("bareafter"), -1);
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            if (it.key().startsWith(QLatin1String("peak")))
                m_peaks[it.key()] = std::max(m_peaks.value(it.key(), 0), qint64(it.value()));
            else if (it.key() != QLatin1String("bareafter"))
                m_times[it.key()].add(it.value(), bare);
        }
    }
    Figure time(const QString& name) const { return m_times.value(name).best(); }
    qint64 peak(const QString& name) const { return m_peaks.value(name, 0); }

private:
    QHash<QString, Runs> m_times;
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
inline void printFigure(QTextStream& out, const QString& what, const paper::bench::Figure& f) {
    out << qSetFieldWidth(44) << Qt::left << what << qSetFieldWidth(0) << Qt::right
        << QString::number(f.ms, 'f', 3) << " ms   " << QString::number(f.ratio, 'f', 4)
        << " x bare read\n";
}

inline void printFigure(QTextStream& out, const QString& what, double ms, double bare) {
    printFigure(out, what, paper::bench::Figure{ms, ms / bare});
}
