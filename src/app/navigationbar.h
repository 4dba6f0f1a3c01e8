#pragma once

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QWidget>

class QAction;
class QToolButton;

namespace paper {

// An Outlook-style page bar (rmOutlookControl1). Its pages are stacked in order,
// each beginning with an 18-pixel header strip that shows its caption. Exactly one page is
// open: it takes all the height that the other pages' headers leave and shows its button
// list below its header; a closed page shows only its header. A left mouse press on a header
// opens that page.
class NavigationButtonList;
class NavigationPage;

class NavigationBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int HeaderHeight = 18;

    explicit NavigationBar(QWidget* parent = nullptr);

    // Appends a page; the first page added is open until another one is opened.
    NavigationPage* addPage(const QString& objectName, const QString& caption);
    QList<NavigationPage*> pages() const { return m_pages; }
    NavigationPage* page(int index) const { return m_pages.value(index); }

    NavigationPage* openPage() const { return m_open; }
    int openPageIndex() const { return int(m_pages.indexOf(m_open)); }
    void setOpenPage(NavigationPage* page);
    void setOpenPage(int index) { setOpenPage(page(index)); }

signals:
    void openPageChanged(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutPages();

    QList<NavigationPage*> m_pages;
    NavigationPage* m_open = nullptr;
};

// One page of the bar: a header strip and, when open, its button list.
class NavigationPage : public QWidget {
    Q_OBJECT
public:
    NavigationPage(const QString& caption, NavigationBar* bar);

    QString caption() const { return m_caption; }
    bool isOpen() const;
    QRect headerRect() const { return {0, 0, width(), NavigationBar::HeaderHeight}; }

    // The page's button list: aligned to the page's top with a fixed height, or (height 0)
    // filling the page below the header.
    NavigationButtonList* addButtonList(const QString& objectName, int fixedHeight = 0);
    NavigationButtonList* buttonList() const { return m_list; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class NavigationBar;
    void layoutList();

    NavigationBar* m_bar;
    QString m_caption;
    NavigationButtonList* m_list = nullptr;
    int m_listHeight = 0;
};

// A button list in large-icon view: one cell per button, the icon above the caption, which
// is centred on one line. Under the pointer a button's icon gets a raised frame, while it is
// pressed a sunken one; a click runs the button's action. When the buttons do not fit, small
// up and down arrows at the right edge scroll the list by one button.
class NavigationButtonList : public QWidget {
    Q_OBJECT
public:
    static constexpr int IconSize = 32;
    static constexpr int CellHeight = 62;

    explicit NavigationButtonList(QWidget* parent = nullptr);

    // A button showing the picture and caption given, running the action when clicked.
    void addButton(const QString& caption, const QIcon& icon, QAction* action);
    int count() const { return int(m_buttons.size()); }
    QString caption(int index) const { return m_buttons.value(index).caption; }
    QAction* action(int index) const { return m_buttons.value(index).action; }

    // The cell of a button in the list's coordinates (empty when scrolled out of view).
    QRect buttonRect(int index) const;
    QRect iconRect(int index) const;
    int buttonAt(const QPoint& pos) const;

    int firstVisible() const { return m_first; }
    bool canScrollUp() const;
    bool canScrollDown() const;
    void scrollUp();
    void scrollDown();
    QToolButton* upArrow() const { return m_up; }
    QToolButton* downArrow() const { return m_down; }

    int hoveredButton() const { return m_hover; }
    int pressedButton() const { return m_pressed; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Button {
        QString caption;
        QIcon icon;
        QPointer<QAction> action;
    };
    void updateArrows();
    void setHover(int index);

    QList<Button> m_buttons;
    int m_first = 0;
    int m_hover = -1;
    int m_pressed = -1;
    bool m_pressedInside = false;
    QToolButton* m_up;
    QToolButton* m_down;
};

}  // namespace paper
