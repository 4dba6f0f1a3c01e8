#include "controls/dblookupcombobox.h"

#include <QAbstractItemView>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QWheelEvent>
#include <algorithm>

#include "controls/failure.h"
#include "controls/lookuplistmodel.h"
#include "cursor/field.h"
#include "cursor/tablecursor.h"

namespace paper {

namespace {

constexpr int kDropDownRows = 7;

// Rows as tall as the ink of their text and some air above and below it: the CJK face that
// stands in for the box's font reaches higher and lower than that font's own line, and rows
// sized by the line alone cut the glyphs or make them touch the next row's.
class LookupRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const QFontMetrics metrics(option.font);
        // One height for every row: the tallest ink of Chinese, accented and descending text.
        const int ink = metrics.boundingRect(QStringLiteral("國檔Ágjy")).height();
        size.setHeight(std::max({size.height(), metrics.lineSpacing() + 2, ink + 4}));
        return size;
    }
};

}  // namespace

DbLookupComboBox::DbLookupComboBox(QWidget* parent)
    : QComboBox(parent), m_list(new LookupListModel(this)) {
    setEditable(false);
    setMaxVisibleItems(kDropDownRows);
    // A list that drops below the box: styles that open the list as a menu over the box
    // (Fusion among them) show every row and ignore the number of visible rows.
    setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    setModel(m_list);
    setItemDelegate(new LookupRowDelegate(this));
    m_dataLink.onDataChange = [this] { readKey(); };
    connect(m_list, &LookupListModel::listActiveChanged, this, &DbLookupComboBox::keyChanged);
    connect(m_list, &QAbstractItemModel::modelReset, this, &DbLookupComboBox::showKey);
    connect(this, &QComboBox::activated, this,
            [this](int row) { runGuarded([this, row] { choose(row); }); });
    connect(this, &QComboBox::highlighted, this, &DbLookupComboBox::highlight);
    showKey();
}

DbLookupComboBox::~DbLookupComboBox() {
    m_dataLink.onDataChange = nullptr;
    disconnect(m_list, nullptr, this, nullptr);
}

void DbLookupComboBox::setDataSource(DataSource* source) { m_dataLink.attach(source); }

void DbLookupComboBox::setDataField(const QString& name) { m_dataLink.setFieldName(name); }

DataSource* DbLookupComboBox::listSource() const { return m_list->listSource(); }

void DbLookupComboBox::setListSource(DataSource* source) { m_list->setListSource(source); }

QString DbLookupComboBox::listField() const { return m_list->listField(); }

void DbLookupComboBox::setListField(const QString& name) { m_list->setListField(name); }

QString DbLookupComboBox::keyField() const { return m_list->keyField(); }

void DbLookupComboBox::setKeyField(const QString& name) { m_list->setKeyField(name); }

void DbLookupComboBox::readKey() {
    const TableCursor* c = m_dataLink.dataSet();
    const Field* field = m_dataLink.field();
    QVariant key;
    if (c && c->Active() && field && c->RecNo() >= 0) key = field->Value();
    if (LookupListModel::sameKey(key, m_key)) {
        showKey();
        return;
    }
    m_key = key;
    keyChanged();
}

void DbLookupComboBox::keyChanged() {
    if (m_key.isValid() && !m_key.isNull()) locate(m_key);
    showKey();
}

void DbLookupComboBox::locate(const QVariant& key) {
    TableCursor* list = m_list->cursor();
    if (!m_list->active() || !key.isValid() || key.isNull()) return;
    // The list cursor only follows the box: whatever its Locate runs into is not the user's
    // concern here.
    try {
        list->Locate(m_list->keyField(), key);
    } catch (...) {
    }
}

void DbLookupComboBox::showKey() {
    const QScopedValueRollback guard(m_showing, true);
    const int row = m_dataLink.active() ? m_list->rowOf(m_key) : -1;
    if (currentIndex() != row) setCurrentIndex(row);
}

void DbLookupComboBox::choose(int row) {
    if (m_showing) return;
    const QVariant key = m_list->keyAt(row);
    try {
        if (!key.isValid() || !m_dataLink.edit()) {
            showKey();
            return;
        }
        m_dataLink.field()->setValue(key);
    } catch (...) {
        showKey();
        throw;
    }
    readKey();
}

void DbLookupComboBox::highlight(int row) {
    // Moving through the open list moves the list cursor along.
    if (m_popupOpen) locate(m_list->keyAt(row));
}

void DbLookupComboBox::showPopup() {
    m_popupOpen = true;
    QComboBox::showPopup();
}

void DbLookupComboBox::hidePopup() {
    QComboBox::hidePopup();
    if (!m_popupOpen) return;
    m_popupOpen = false;
    // Back on the row's own key; a choice that follows locates its key in turn.
    locate(m_key);
}

void DbLookupComboBox::wheelEvent(QWheelEvent* event) {
    // Scrolling past the box must not change a document's type.
    event->ignore();
}

bool DbLookupComboBox::event(QEvent* event) {
    return guardedEvent(event, [&] { return QComboBox::event(event); });
}

}  // namespace paper
