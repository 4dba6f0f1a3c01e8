#pragma once

#include <QValidator>

class QLineEdit;

namespace paper {

// Limits a line edit to a text field's declared width, counted in characters as the field
// counts them (QLineEdit::maxLength counts UTF-16 units, so it would take half as many
// characters outside the Basic Multilingual Plane). Typing and pasting stop at the width;
// a longer text that the program shows stays whole and may only get shorter.
class CharacterLimit : public QValidator {
    Q_OBJECT
public:
    explicit CharacterLimit(QLineEdit* edit);

    // 0: no limit.
    int width() const { return m_width; }
    void setWidth(int width);
    // Shows a text whole, whatever its length: the program's text, not the user's.
    void showText(const QString& text);

    State validate(QString& input, int& pos) const override;

private:
    void textShown(const QString& text);

    QLineEdit* m_edit;
    int m_width = 0;
    qsizetype m_allowed = 0;  // the width, or the length of a longer text shown
    bool m_showing = false;
};

// Gives the line edit a CharacterLimit (once) and sets its width; 0: no limit.
void limitCharacters(QLineEdit* edit, int width);
// Shows a text whole in a line edit that may carry a CharacterLimit.
void showWhole(QLineEdit* edit, const QString& text);

}  // namespace paper
