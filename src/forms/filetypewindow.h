#pragma once

#include "forms/formlook.h"

class QFrame;
class QLabel;
class QPushButton;

namespace paper {
class DataSource;
class DbEdit;
class DbGrid;
class DbNavigator;
class Field;
class FileDialog;
class TableCursor;

// The opener program window: the document types in a grid, with a navigator, the type's name
// and the path of the program that opens its documents, picked with a file dialog.
class Tfmfiletype : public FormWindow {
    Q_OBJECT
public:
    static constexpr QSize DesignSize{779, 574};

    explicit Tfmfiletype(QWidget* parent = nullptr);

    // Lets the user pick the opener program and puts its full path into the current row,
    // without storing the row. A path that does not fit the field is refused.
    void Button1Click();

private:
    QFrame* m_panel2;
    paper::DbGrid* m_dbGrid1;
    QFrame* m_panel3;
    paper::DbNavigator* m_dbNavigator1;
    QLabel* m_label1;
    paper::DbEdit* m_dbEdit1;
    QPushButton* m_button1;
    paper::DbEdit* m_dbEdit2;
    paper::DataSource* m_dataSource1;
    paper::FileDialog* m_openDialog1;
    paper::TableCursor* m_dt1;
    paper::Field* m_dt1exename;
};

}  // namespace paper
