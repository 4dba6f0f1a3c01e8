/*
 * A modal dialog that asks what to do when a post meets a conflict with another user's change. For
 * a deleted row it offers storing as a new row, dropping the edit or editing on; for a changed row
 * it shows each column's value as read, as stored by the other user and as typed, with a Mine or
 * Theirs pair whose default is Mine. Buttons that decide call finish, which records the kind and
 * accepts; 繼續編輯 rejects. answer turns the result into a ConflictAnswer, and install registers ask
 * as the application's conflict resolver.
 */
#include "app/conflictdialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace paper {

namespace {

// Plain text, so a value containing markup shows literally; wrapped within 240 pixels and
// selectable for copying.
QLabel* valueLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setMaximumWidth(240);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QPushButton* addButton(QDialogButtonBox* box, const QString& text, const char* name,
                       QDialogButtonBox::ButtonRole role) {
    QPushButton* button = box->addButton(text, role);
    // The object name lets each button be found by name.
    button->setObjectName(QLatin1String(name));
    return button;
}

}  // namespace

ConflictDialog::ConflictDialog(const PostConflict& conflict, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ConflictDialog"));
    // A question, not a window: no minimize or maximize buttons.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // Each builder makes the QVBoxLayout on the dialog, so layout() is non-null in the next line.
    if (conflict.deleted())
        buildDeleted();
    else
        buildChanged(conflict);
    // The dialog takes the size of its contents and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

QString ConflictDialog::shown(const QVariant& value) {
    // Invalid, null and empty-text values all show as （空白）; a byte array shows only its size, so
    // 1024 bytes read （1024 位元組的資料）.
    if (!value.isValid() || value.isNull()) return QStringLiteral("（空白）");
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("（%1 位元組的資料）").arg(value.toByteArray().size());
    const QString text = value.toString();
    return text.isEmpty() ? QStringLiteral("（空白）") : text;
}

void ConflictDialog::buildChanged(const PostConflict& conflict) {
    setWindowTitle(QStringLiteral("資料已被別人修改"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral("您讀取這筆資料之後，別人修改並存了它。請就每個欄位選擇要存的值。"), this);
    intro->setObjectName(QStringLiteral("ConflictText"));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    const QStringList heads = {QStringLiteral("欄位"), QStringLiteral("讀取時"),
                               QStringLiteral("別人存的"), QStringLiteral("您輸入的"),
                               QStringLiteral("要存的值")};
    for (int c = 0; c < heads.size(); ++c) {
        auto* head = new QLabel(QStringLiteral("<b>%1</b>").arg(heads.at(c)), this);
        // The last heading spans columns 4 and 5, the two radio buttons of each row.
        grid->addWidget(head, 0, c, 1, c == 4 ? 2 : 1);
    }
    int row = 1;
    // Rows start at 1 below the headings; row - 1 is the column's index, giving names mine0 and
    // theirs0 for the first.
    for (const PostConflict::Column& column : conflict.columns()) {
        grid->addWidget(valueLabel(column.label, this), row, 0);
        grid->addWidget(valueLabel(shown(column.read), this), row, 1);
        grid->addWidget(valueLabel(shown(column.stored), this), row, 2);
        grid->addWidget(valueLabel(shown(column.mine), this), row, 3);
        // One group per row makes each pair exclusive; the dialog owns it.
        auto* group = new QButtonGroup(this);
        auto* mine = new QRadioButton(QStringLiteral("我的"), this);
        auto* theirs = new QRadioButton(QStringLiteral("別人的"), this);
        mine->setObjectName(QStringLiteral("mine%1").arg(row - 1));
        theirs->setObjectName(QStringLiteral("theirs%1").arg(row - 1));
        group->addButton(mine);
        group->addButton(theirs);
        mine->setChecked(true);
        grid->addWidget(mine, row, 4);
        grid->addWidget(theirs, row, 5);
        // Only the Theirs buttons are kept, in column order; answer relies on that order.
        m_theirs << theirs;
        ++row;
    }
    layout->addLayout(grid);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* post =
        addButton(buttons, QStringLiteral("存檔"), "post", QDialogButtonBox::AcceptRole);
    QPushButton* keep =
        addButton(buttons, QStringLiteral("繼續編輯"), "keepEditing", QDialogButtonBox::RejectRole);
    // Enter posts.
    post->setDefault(true);
    connect(post, &QPushButton::clicked, this, [this] { finish(ConflictAnswer::Kind::Post); });
    // Closing by the title bar also rejects, with the same result as 繼續編輯.
    connect(keep, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void ConflictDialog::buildDeleted() {
    setWindowTitle(QStringLiteral("資料已被別人刪除"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(
        QStringLiteral("您正在修改的這筆資料已經被別人刪除了。\n"
                       "要把您的資料存成新的一筆（新的編號，內容相同），還是放棄您的修改？"),
        this);
    text->setObjectName(QStringLiteral("ConflictText"));
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* store = addButton(buttons, QStringLiteral("存成新的一筆"), "storeAsNew",
                                   QDialogButtonBox::AcceptRole);
    QPushButton* drop = addButton(buttons, QStringLiteral("放棄我的修改"), "drop",
                                  QDialogButtonBox::DestructiveRole);
    QPushButton* keep =
        addButton(buttons, QStringLiteral("繼續編輯"), "keepEditing", QDialogButtonBox::RejectRole);
    store->setDefault(true);
    connect(store, &QPushButton::clicked, this,
            [this] { finish(ConflictAnswer::Kind::StoreAsNew); });
    connect(drop, &QPushButton::clicked, this, [this] { finish(ConflictAnswer::Kind::Drop); });
    connect(keep, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void ConflictDialog::finish(ConflictAnswer::Kind kind) {
    m_kind = kind;
    accept();
}

ConflictAnswer ConflictDialog::answer() const {
    ConflictAnswer answer;
    // Anything but an accept returns a default-constructed answer.
    if (result() != QDialog::Accepted) return answer;
    answer.kind = m_kind;
    // One choice per column; a deleted-row dialog has no columns, so its choices stay empty.
    for (const QRadioButton* theirs : m_theirs)
        answer.choices << (theirs->isChecked() ? PostConflict::Choice::Theirs
                                               : PostConflict::Choice::Mine);
    return answer;
}

ConflictAnswer ConflictDialog::ask(const PostConflict& conflict) {
    // Made on the stack and run modally over the active window; the answer is read after exec
    // returns.
    ConflictDialog dialog(conflict, QApplication::activeWindow());
    dialog.exec();
    return dialog.answer();
}

void ConflictDialog::install() {
    // The cursor argument is not used; only the conflict decides the dialog.
    setConflictResolver(
        [](const PostConflict& conflict, const TableCursor&) { return ask(conflict); });
}

}  // namespace paper
