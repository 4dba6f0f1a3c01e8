#pragma once

#include <QString>
#include <QStringView>

namespace paper {

// A text field's declared width counts characters (code points): a character outside the
// Basic Multilingual Plane, two UTF-16 units, counts once, and a cut never splits it.

// The number of characters in the text.
qsizetype characterCount(QStringView text);

// The index in UTF-16 units where the text's first `width` characters end (the text's size
// when it holds no more).
qsizetype widthEnd(QStringView text, qsizetype width);

// The text cut to its first `width` characters.
QString cutToWidth(const QString& text, qsizetype width);

}  // namespace paper
