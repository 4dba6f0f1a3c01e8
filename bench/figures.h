#pragma once

#include <QHash>
#include <QString>
#include <QTextStream>
#include <algorithm>
#include <vector>

namespace paper::bench {

// A figure over its runs: the median time in ms, and the median of the runs' ratios to their own
// bare reads with the lowest and highest of them (all negative when not measured).
struct Figure {
    double ms = -1;
    double ratio = -1;
    double low = -1;
    double high = -1;
    int missed = 0;  // runs whose figure was not seen (a paint that never came)
};

inline double median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The runs of a figure, each with the bare read taken next to it. This machine's speed changes
// from one second to the next, and not alike for every kind of work: a run is divided by a bare
// read that saw the same state of the machine, and every run counts, so that the typical run is
// reported and the range shows how far the others went.
class Runs {
public:
    // A run without a bare read (bareMs 0) counts for the time only; a negative ms is a run
    // whose figure was not seen.
    void add(double ms, double bareMs) {
        if (ms >= 0)
            m_runs.push_back({ms, bareMs});
        else
            ++m_missed;
    }
    bool empty() const { return m_runs.empty(); }
    Figure typical() const {
        Figure result;
        result.missed = m_missed;
        std::vector<double> times, ratios;
        for (const Run& r : m_runs) {
            times.push_back(r.ms);
            if (r.bare > 0) ratios.push_back(r.ms / r.bare);
        }
        result.ms = median(times);
        if (!ratios.empty()) {
            result.ratio = median(ratios);
            result.low = *std::min_element(ratios.begin(), ratios.end());
            result.high = *std::max_element(ratios.begin(), ratios.end());
        }
        return result;
    }

private:
    struct Run {
        double ms;
        double bare;
    };
    std::vector<Run> m_runs;
    int m_missed = 0;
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
    Figure time(const QString& name) const { return m_times.value(name).typical(); }
    qint64 peak(const QString& name) const { return m_peaks.value(name, 0); }

private:
    QHash<QString, Runs> m_times;
    QHash<QString, qint64> m_peaks;
};

// A ratio and its range, "1.23 (1.10-1.40)", at the precision the ratio needs.
inline QString ratioText(const Figure& f) {
    const QString missed = f.missed ? QStringLiteral(" %1 missed").arg(f.missed) : QString();
    if (f.ratio < 0) return missed.trimmed();
    const int precision = f.ratio < 0.1 ? 4 : 2;
    return QStringLiteral("%1 (%2-%3)%4")
        .arg(QString::number(f.ratio, 'f', precision), QString::number(f.low, 'f', precision),
             QString::number(f.high, 'f', precision), missed);
}

inline void printHeader(QTextStream& out) {
    out << qSetFieldWidth(40) << Qt::left << "figure" << qSetFieldWidth(0) << Qt::right
        << "     warm ms   ratio (range)             first ms   ratio (range)\n";
}

// One line of the benchmark's output: the warm figure and the first run's, each in ms and as
// a ratio to the bare read, with the ratios' range.
inline void printFigure(QTextStream& out, const QString& what, const Figure& warm,
                        const Figure& first) {
    const auto cell = [&](const Figure& f) {
        if (f.ms < 0) return QStringLiteral("%1   %2").arg(QString(), 10).arg(ratioText(f), -24);
        return QStringLiteral("%1   %2")
            .arg(QString::number(f.ms, 'f', 3), 10)
            .arg(ratioText(f), -24);
    };
    out << qSetFieldWidth(40) << Qt::left << what << qSetFieldWidth(0) << Qt::right << cell(warm)
        << " " << cell(first) << "\n";
}

// One line of a further figure: the median in ms and the ratios to the runs' own bare reads.
inline void printFigure(QTextStream& out, const QString& what, const Figure& f,
                        const char* base = "bare read") {
    out << qSetFieldWidth(44) << Qt::left << what << qSetFieldWidth(0) << Qt::right
        << QString::number(f.ms, 'f', 3) << " ms   " << ratioText(f) << " x " << base << "\n";
}

}  // namespace paper::bench
