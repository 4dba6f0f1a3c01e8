#pragma once

#include <QString>
#include <QTextStream>

// One line of the benchmark's output: the figure in ms and as a ratio to the bare read.
inline void printFigure(QTextStream& out, const QString& what, double ms, double bare)
{
    out << qSetFieldWidth(44) << Qt::left << what << qSetFieldWidth(0) << Qt::right
        << QString::number(ms, 'f', 3) << " ms   " << QString::number(ms / bare, 'f', 4)
        << " x bare read\n";
}
