/*
 * Limits line edits by character count through a validator owned by the edit. The validator
 * follows the edit's textChanged signal: after each change it sets the allowed count to the larger
 * of the width and the shown text's length. validate accepts anything up to that count and cuts
 * any surplus out of what was put in just before the cursor.
 */
#include "controls/characterlimit.h"

#include <QLineEdit>
#include <QScopedValueRollback>

#include "support/textwidth.h"

namespace paper {

namespace {

CharacterLimit* limitOf(QLineEdit* edit) {
    return qobject_cast<CharacterLimit*>(const_cast<QValidator*>(edit->validator()));
}

}  // namespace

CharacterLimit::CharacterLimit(QLineEdit* edit) : QValidator(edit), m_edit(edit) {
    connect(edit, &QLineEdit::textChanged, this, &CharacterLimit::textShown);
    textShown(edit->text());
}

void CharacterLimit::setWidth(int width) {
    m_width = width;
    textShown(m_edit->text());
}

void CharacterLimit::showText(const QString& text) {
    {
        // While m_showing is set, validate accepts anything, so the program's text goes in whole;
        // the rollback clears the flag before the allowed count is recomputed.
        const QScopedValueRollback guard(m_showing, true);
        m_edit->setText(text);
    }
    textShown(m_edit->text());
}

void CharacterLimit::textShown(const QString& text) {
    m_allowed = std::max<qsizetype>(m_width, characterCount(text));
}

QValidator::State CharacterLimit::validate(QString& input, int& pos) const {
    if (m_width <= 0 || m_showing) return Acceptable;
    const qsizetype excess = characterCount(input) - m_allowed;
    if (excess <= 0) return Acceptable;
    // What was just put in ends at the cursor: keep as much of it as fits.
    const QStringView head = QStringView(input).left(pos);
    // Example: allowed 5, text "abcde" with "xyz" pasted at the end: 8 characters, excess 3, head
    // of 8, keep 5, so the span from the end of 5 characters up to pos is removed. keep is
    // negative only when the excess is larger than everything before the cursor.
    const qsizetype keep = characterCount(head) - excess;
    if (keep < 0) return Invalid;
    const qsizetype from = widthEnd(head, keep);
    input.remove(from, pos - from);
    pos = int(from);
    return Acceptable;
}

void limitCharacters(QLineEdit* edit, int width) {
    // Reuses the validator that an earlier call installed, found by qobject_cast, so repeated
    // calls only change the width.
    CharacterLimit* limit = limitOf(edit);
    if (!limit) {
        limit = new CharacterLimit(edit);
        edit->setValidator(limit);
    }
    limit->setWidth(width);
}

void showWhole(QLineEdit* edit, const QString& text) {
    if (CharacterLimit* limit = limitOf(edit))
        limit->showText(text);
    else
        edit->setText(text);
}

}  // namespace paper
