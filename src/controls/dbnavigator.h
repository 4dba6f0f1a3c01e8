#pragma once

#include <QWidget>
#include <array>
#include <memory>

#include "controls/recordcommand.h"

class QToolButton;

namespace paper {

class DataSource;

// A row of ten buttons that move, insert, delete, edit, post, cancel and refresh the rows of
// its data source's cursor. It takes no focus, so the control being edited keeps it; it is
// not a data-bound control that the frame's record commands look for.
class DbNavigator : public QWidget {
    Q_OBJECT
public:
    explicit DbNavigator(QWidget* parent = nullptr);
    ~DbNavigator() override;

    DataSource* dataSource() const;
    void setDataSource(DataSource* source);

    QToolButton* button(RecordCommand which) const;
    // The button's objectName: "nbFirst", "nbPrior", ... "nbRefresh".
    static QString buttonName(RecordCommand which);

    QSize sizeHint() const override;

private:
    class Link;
    void updateButtons();
    void click(RecordCommand which);

    std::unique_ptr<Link> m_link;
    std::array<QToolButton*, kRecordCommands.size()> m_buttons{};
};

}  // namespace paper
