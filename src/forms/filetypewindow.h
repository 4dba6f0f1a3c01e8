#pragma once

#include "forms/formlook.h"

namespace paper {
class Field;
class FileDialog;
class TableCursor;

// The opener program window: the document types in a grid, with a navigator, the type's name
// and the path of the program that opens its documents, picked with a file dialog.
class Tfmfiletype : public FormWindow {
    Q_OBJECT
public:
    explicit Tfmfiletype(QWidget* parent = nullptr);

    // Lets the user pick the opener program and puts its full path into the current row,
    // without storing the row. A path that does not fit the field is refused.
    void Button1Click();

private:
    paper::FileDialog* m_openDialog1;
    paper::TableCursor* m_dt1;
    paper::Field* m_dt1exename;
};

}  // namespace paper
