/*
 * Counts and cuts UTF-16 text by code points: each step takes two units at a surrogate pair and
 * one otherwise, so no cut lands inside a pair.
 */
#include "support/textwidth.h"

namespace paper {

namespace {

// A lone surrogate, or a high one in the last unit, steps one unit and counts as one character.
bool startsPair(QStringView text, qsizetype at) {
    return at + 1 < text.size() && text.at(at).isHighSurrogate() &&
           text.at(at + 1).isLowSurrogate();
}

}  // namespace

qsizetype characterCount(QStringView text) {
    qsizetype n = 0;
    for (qsizetype at = 0; at < text.size(); ++n) at += startsPair(text, at) ? 2 : 1;
    return n;
}

qsizetype widthEnd(QStringView text, qsizetype width) {
    qsizetype at = 0;
    for (qsizetype n = 0; n < width && at < text.size(); ++n) at += startsPair(text, at) ? 2 : 1;
    return at;
}

QString cutToWidth(const QString& text, qsizetype width) {
    const qsizetype end = widthEnd(text, width);
    return end < text.size() ? text.left(end) : text;
}

}  // namespace paper
