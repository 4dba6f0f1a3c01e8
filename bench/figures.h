#pragma once

#include <QHash>
#include <QString>
#include <QTextStream>
#include <algorithm>

namespace paper::bench {

// What the fresh processes reported: the best time and the largest memory of each figure.
class Fresh {
public:
    void take(const QHash<QString, double>& values) {
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const bool memory = it.key().startsWith(QLatin1String("peak"));
            auto at = m_values.find(it.key());
            if (at == m_values.end())
                m_values.insert(it.key(), it.value());
            else
                *at = memory ? std::max(*at, it.value()) : std::min(*at, it.value());
        }
    }
    // Negative when no fresh process measured it.
    double time(const QString& name) const { return m_values.value(name, -1); }
    qint64 peak(const QString& name) const { return qint64(m_values.value(name, 0)); }

private:
    QHash<QString, double> m_values;
};

inline void printHeader(QTextStream& out) {
    out << qSetFieldWidth(40) << Qt::left << "figure" << qSetFieldWidth(0) << Qt::right
        << "     warm ms   ratio   first ms   ratio\n";
}

// One line of the benchmark's output: warm and first-run figures in ms and as ratios to the
// bare read (a negative first-run figure was not measured).
inline void printFigure(QTextStream& out, const QString& what, double warm, double first,
                        double bare) {
    const auto cell = [&](double ms, int precision) {
        if (ms < 0) return QStringLiteral("%1 %2").arg(QString(), 10).arg(QString(), 7);
        return QStringLiteral("%1 %2")
            .arg(QString::number(ms, 'f', 3), 10)
            .arg(QString::number(ms / bare, 'f', precision), 7);
    };
    const int precision = warm / bare < 0.1 ? 4 : 2;
    out << qSetFieldWidth(40) << Qt::left << what << qSetFieldWidth(0) << Qt::right
        << cell(warm, precision) << " " << cell(first, precision) << "\n";
}

}  // namespace paper::bench

// One line of a further figure: in ms and as a ratio to the bare read.
inline void printFigure(QTextStream& out, const QString& what, double ms, double bare) {
    out << qSetFieldWidth(44) << Qt::left << what << qSetFieldWidth(0) << Qt::right
        << QString::number(ms, 'f', 3) << " ms   " << QString::number(ms / bare, 'f', 4)
        << " x bare read\n";
}
