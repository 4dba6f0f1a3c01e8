#pragma once

#include <QComboBox>
#include <QVariant>

#include "controls/databound.h"
#include "controls/fieldlink.h"

namespace paper {

class LookupListModel;

// A drop-down list that edits a key field of its data source's row (the data field) by
// offering the names (list field) of a second cursor's rows (list source), matched on its key
// field. It keeps the list cursor on the row of the key it shows.
class DbLookupComboBox : public QComboBox, public DataBoundControl {
    Q_OBJECT
public:
    explicit DbLookupComboBox(QWidget* parent = nullptr);
    ~DbLookupComboBox() override;

    DataSource* dataSource() const override { return m_dataLink.dataSource(); }
    void setDataSource(DataSource* source);
    QString dataField() const { return m_dataLink.fieldName(); }
    void setDataField(const QString& name);
    DataSource* listSource() const;
    void setListSource(DataSource* source);
    QString listField() const;
    void setListField(const QString& name);
    QString keyField() const;
    void setKeyField(const QString& name);

    // The key of the current row as the box last saw it; empty without one.
    QVariant keyValue() const { return m_key; }

    void showPopup() override;
    void hidePopup() override;

protected:
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void readKey();
    void keyChanged();
    void locate(const QVariant& key);
    void showKey();
    void choose(int row);
    void highlight(int row);

    FieldDataLink m_dataLink;
    LookupListModel* m_list;
    QVariant m_key;
    bool m_popupOpen = false;
    bool m_showing = false;
};

}  // namespace paper
