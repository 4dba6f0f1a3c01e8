// The navigation bar: 18-pixel headers in page order, exactly one open page that
// takes the remaining height, a mouse press on a header opens its page, large-icon buttons run
// their actions, and small arrows scroll a list that does not fit.

#include <QAction>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include "app/imagelist.h"
#include "app/navigationbar.h"
#include "appmain.h"

// A pointer move without a button (QTest::mouseMove only moves the cursor then, which the
// offscreen platform does not turn into events).
static void hover(QWidget* w, QPoint pos) {
    // The event carries the local position and its global equivalent with no button held, so the
    // receiver sees a plain pointer move; the tests use this to check hover tracking.
    QMouseEvent move(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// Each test works on a bar that init builds and cleanup destroys, so an open page, a replaced list
// or a scroll position never carries into the next test.
class TestNavigationBar : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pagesStackedWithOneOpen();
    void headerPressOpensPage_data();
    void headerPressOpensPage();
    void pressBelowHeaderKeepsPage();
    void rightButtonOnHeaderDoesNothing();
    void buttonClickRunsAction();
    void clickNeedsPressAndReleaseOnOneButton();
    void hoverAndPressedStates();
    void arrowsScrollByOneButton();
    void arrowsHiddenWhenButtonsFit();
    void resizeKeepsOneOpenPage();
    void drawsWithoutFocus();

private:
    // The host is the parent of the bar and of every action, so deleting it in cleanup frees all
    // of them at once.
    QWidget* m_host = nullptr;
    NavigationBar* m_bar = nullptr;
    // Actions 0 to 2 go to the first page's list and action 3 to the second page's list; tests spy
    // on them by these indexes.
    QList<QAction*> m_actions;
};

void TestNavigationBar::init() {
    m_host = new QWidget;
    m_host->resize(200, 400);
    m_bar = new NavigationBar(m_host);
    // With three 18-pixel headers in 288 pixels, the open page gets 288 - 2 * 18 = 252 pixels and
    // each closed page gets 18, which is the layout the tests check.
    m_bar->setGeometry(1, 1, 127, 288);
    NavigationPage* p1 =
        m_bar->addPage(QStringLiteral("rmOutlookPage1"), QStringLiteral("基本資料"));
    // The explicit height 215 is what the tests expect as the first list's height: the list sits
    // under the 18-pixel header and leaves 252 - 18 - 215 = 19 pixels unused, and it must hold
    // three cells for arrowsHiddenWhenButtonsFit.
    NavigationButtonList* l1 = p1->addButtonList(QStringLiteral("rmOutLookButtonList1"), 215);
    NavigationPage* p2 =
        m_bar->addPage(QStringLiteral("rmOutlookPage2"), QStringLiteral("作業程序"));
    NavigationButtonList* l2 = p2->addButtonList(QStringLiteral("rmOutLookButtonList2"));
    NavigationPage* p3 = m_bar->addPage(QStringLiteral("page3"), QStringLiteral("第三頁"));
    // The third page's list stays empty; it exists so that page has a list whose visibility can be
    // checked.
    p3->addButtonList(QStringLiteral("list3"));
    for (int i = 0; i < 4; ++i) {
        auto* a = new QAction(QStringLiteral("a%1").arg(i), m_host);
        m_actions << a;
    }
    l1->addButton(QStringLiteral("部門"), ImageList::list2().icon(2), m_actions[0]);
    l1->addButton(QStringLiteral("檔案類型"), ImageList::list2().icon(1), m_actions[1]);
    l1->addButton(QStringLiteral("文件類別"), ImageList::list2().icon(3), m_actions[2]);
    l2->addButton(QStringLiteral("文件管理"), ImageList::list2().icon(4), m_actions[3]);
    m_host->show();
    // Waiting for exposure comes before any test sends mouse events or grabs images of the
    // widgets.
    QVERIFY(QTest::qWaitForWindowExposed(m_host));
}

void TestNavigationBar::cleanup() {
    delete m_host;
    m_host = nullptr;
    // Both pointers are cleared because deleting the host already deleted the bar; m_actions is
    // emptied so init can refill it with fresh actions.
    m_bar = nullptr;
    m_actions.clear();
}

void TestNavigationBar::pagesStackedWithOneOpen() {
    QCOMPARE(m_bar->openPageIndex(), 0);
    NavigationPage* p1 = m_bar->page(0);
    NavigationPage* p2 = m_bar->page(1);
    NavigationPage* p3 = m_bar->page(2);
    // Traced: page 0 spans y 0 to 252, page 1's header starts at 252 and page 2's at 270, and 270
    // + 18 = 288 fills the bar exactly.
    QCOMPARE(p1->geometry(), QRect(0, 0, 127, 288 - 2 * 18));
    QCOMPARE(p2->geometry(), QRect(0, 288 - 2 * 18, 127, 18));
    QCOMPARE(p3->geometry(), QRect(0, 288 - 18, 127, 18));
    QVERIFY(p1->isOpen());
    QVERIFY(!p2->isOpen());
    QVERIFY(p1->buttonList()->isVisible());
    QVERIFY(!p2->buttonList()->isVisible());
    QVERIFY(!p3->buttonList()->isVisible());
    // The list starts at y 18, below its page's header, and keeps its requested height of 215
    // instead of filling the 234 pixels left in the page.
    QCOMPARE(p1->buttonList()->geometry(), QRect(0, 18, 127, 215));
    QCOMPARE(p1->headerRect(), QRect(0, 0, 127, 18));
}

void TestNavigationBar::headerPressOpensPage_data() {
    QTest::addColumn<int>("page");
    QTest::newRow("second") << 1;
    QTest::newRow("third") << 2;
    // Page 0 is already open after init, so this row first opens page 2; otherwise the press would
    // change nothing and no signal would fire.
    QTest::newRow("first again") << 0;
}

void TestNavigationBar::headerPressOpensPage() {
    QFETCH(int, page);
    QSignalSpy changed(m_bar, &NavigationBar::openPageChanged);
    if (page == 0) m_bar->setOpenPage(2);
    // Clearing after the setup call means only the header press is counted, even for the row that
    // first opens page 2.
    changed.clear();
    NavigationPage* target = m_bar->page(page);
    // (40, 9) is in the page's own coordinates and inside its 18-pixel header band.
    QTest::mousePress(target, Qt::LeftButton, {}, QPoint(40, 9));
    QCOMPARE(m_bar->openPageIndex(), page);
    QCOMPARE(changed.size(), 1);
    // The signal fires once and carries the new open index as its first argument.
    QCOMPARE(changed.first().first().toInt(), page);
    QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(40, 9));
    // Exactly one page is open, and it takes the height the other headers leave.
    int open = 0;
    // y adds up page heights, so each page's top must equal the sum of the heights above it, and
    // the final sum must equal the bar's 288 pixels.
    int y = 0;
    for (NavigationPage* p : m_bar->pages()) {
        QCOMPARE(p->y(), y);
        if (p->isOpen()) {
            ++open;
            QCOMPARE(p->height(), 288 - 2 * 18);
            QVERIFY(p->buttonList()->isVisible());
        } else {
            QCOMPARE(p->height(), 18);
            QVERIFY(!p->buttonList()->isVisible());
        }
        y += p->height();
    }
    QCOMPARE(open, 1);
    QCOMPARE(y, 288);
    // Pressing the open page's header keeps it open.
    QTest::mousePress(target, Qt::LeftButton, {}, QPoint(10, 5));
    QCOMPARE(m_bar->openPageIndex(), page);
    QCOMPARE(changed.size(), 1);
}

void TestNavigationBar::pressBelowHeaderKeepsPage() {
    m_bar->setOpenPage(1);
    NavigationPage* p2 = m_bar->page(1);
    // A press in the open page's list area is no header press.
    QTest::mousePress(p2, Qt::LeftButton, {}, QPoint(40, 100));
    QCOMPARE(m_bar->openPageIndex(), 1);
}

void TestNavigationBar::rightButtonOnHeaderDoesNothing() {
    // The point is the same header spot that opens a page with the left button; page 0 must stay
    // open.
    QTest::mousePress(m_bar->page(1), Qt::RightButton, {}, QPoint(40, 9));
    QCOMPARE(m_bar->openPageIndex(), 0);
}

void TestNavigationBar::buttonClickRunsAction() {
    NavigationButtonList* list = m_bar->page(0)->buttonList();
    QSignalSpy spy0(m_actions[0], &QAction::triggered);
    QSignalSpy spy2(m_actions[2], &QAction::triggered);
    // One click aims at the whole button cell and a later one at the icon area, so both parts of a
    // button trigger its action.
    QTest::mouseClick(list, Qt::LeftButton, {}, list->buttonRect(2).center());
    QCOMPARE(spy2.size(), 1);
    QCOMPARE(spy0.size(), 0);
    QTest::mouseClick(list, Qt::LeftButton, {}, list->iconRect(0).center());
    QCOMPARE(spy0.size(), 1);
    // The second page's button.
    m_bar->setOpenPage(1);
    NavigationButtonList* list2 = m_bar->page(1)->buttonList();
    QSignalSpy spy3(m_actions[3], &QAction::triggered);
    QTest::mouseClick(list2, Qt::LeftButton, {}, list2->buttonRect(0).center());
    QCOMPARE(spy3.size(), 1);
    // Below the last button: nothing.
    QTest::mouseClick(list2, Qt::LeftButton, {}, QPoint(60, list2->height() - 3));
    QCOMPARE(spy3.size(), 1);
}

void TestNavigationBar::clickNeedsPressAndReleaseOnOneButton() {
    NavigationButtonList* list = m_bar->page(0)->buttonList();
    QSignalSpy spy0(m_actions[0], &QAction::triggered);
    QSignalSpy spy1(m_actions[1], &QAction::triggered);
    QTest::mousePress(list, Qt::LeftButton, {}, list->buttonRect(0).center());
    // Whatever this move does, the press is on button 0 and the release on button 1, so neither
    // action may fire.
    QTest::mouseMove(list, list->buttonRect(1).center());
    QTest::mouseRelease(list, Qt::LeftButton, {}, list->buttonRect(1).center());
    QCOMPARE(spy0.size(), 0);
    QCOMPARE(spy1.size(), 0);
}

// Three images of the same icon area are taken in turn: pressed, hovered after release and
// neither; the pressed and hovered frames must differ, and so must the hovered and plain ones.
void TestNavigationBar::hoverAndPressedStates() {
    NavigationButtonList* list = m_bar->page(0)->buttonList();
    hover(list, list->buttonRect(1).center());
    QCOMPARE(list->hoveredButton(), 1);
    QTest::mousePress(list, Qt::LeftButton, {}, list->buttonRect(1).center());
    QCOMPARE(list->pressedButton(), 1);
    // Sunken while pressed, raised under the pointer: the frame around the icon differs.
    const QImage pressed = list->grab(list->iconRect(1)).toImage();
    QTest::mouseRelease(list, Qt::LeftButton, {}, list->buttonRect(1).center());
    QCOMPARE(list->pressedButton(), -1);
    const QImage raised = list->grab(list->iconRect(1)).toImage();
    QVERIFY(pressed != raised);
    // A point 2 pixels above the list's bottom edge is expected to miss every button, so the hover
    // index returns to -1.
    hover(list, QPoint(60, list->height() - 2));
    QCOMPARE(list->hoveredButton(), -1);
    const QImage plain = list->grab(list->iconRect(1)).toImage();
    QVERIFY(plain != raised);
}

void TestNavigationBar::arrowsScrollByOneButton() {
    // Make the first page so low that only one button fits.
    m_bar->setGeometry(1, 1, 127, 18 * 3 + NavigationButtonList::CellHeight + 10);
    NavigationButtonList* list = m_bar->page(0)->buttonList();
    // Height 0 asks for a list that fills its page; the old pointer is fetched again on the next
    // line because the page now holds the new list.
    m_bar->page(0)->addButtonList(QString(), 0);  // a list filling the page instead
    list = m_bar->page(0)->buttonList();
    for (int i = 0; i < 3; ++i)
        list->addButton(QStringLiteral("b%1").arg(i), QIcon(), m_actions[i]);
    list->show();
    // Three cells do not fit, so the list starts at its first button with only the down arrow
    // showing.
    QVERIFY(list->height() < 3 * NavigationButtonList::CellHeight);
    QVERIFY(!list->upArrow()->isVisible());
    QVERIFY(list->downArrow()->isVisible());
    QCOMPARE(list->downArrow()->size(), QSize(16, 16));
    // The 16×16 down arrow sits against the list's right edge.
    QVERIFY(list->downArrow()->x() + 16 >= list->width() - 4);  // at the right edge

    // Each arrow click moves the first visible button by one: button 1 now starts at y 0 and
    // button 0, scrolled out, has an empty rectangle.
    QTest::mouseClick(list->downArrow(), Qt::LeftButton);
    QCOMPARE(list->firstVisible(), 1);
    QVERIFY(list->upArrow()->isVisible());
    QCOMPARE(list->buttonRect(1).top(), 0);
    QVERIFY(list->buttonRect(0).isEmpty());
    // The button now at the top runs its own action.
    QSignalSpy spy1(m_actions[1], &QAction::triggered);
    // (30, 20) is inside button 1, which is now at the top, so its own action fires and not action
    // 0.
    QTest::mouseClick(list, Qt::LeftButton, {}, QPoint(30, 20));
    QCOMPARE(spy1.size(), 1);

    QTest::mouseClick(list->downArrow(), Qt::LeftButton);
    QCOMPARE(list->firstVisible(), 2);
    // At first visible index 2 the last button is shown, so the down arrow hides; two up clicks
    // walk back to 0 and hide the up arrow.
    QVERIFY(!list->downArrow()->isVisible());
    QTest::mouseClick(list->upArrow(), Qt::LeftButton);
    QCOMPARE(list->firstVisible(), 1);
    QTest::mouseClick(list->upArrow(), Qt::LeftButton);
    QCOMPARE(list->firstVisible(), 0);
    QVERIFY(!list->upArrow()->isVisible());
}

void TestNavigationBar::arrowsHiddenWhenButtonsFit() {
    NavigationButtonList* list = m_bar->page(0)->buttonList();
    // The default list from init holds three cells in its 215 pixels, so neither arrow may show.
    QVERIFY(3 * NavigationButtonList::CellHeight <= 215);
    QVERIFY(!list->upArrow()->isVisible());
    QVERIFY(!list->downArrow()->isVisible());
}

void TestNavigationBar::resizeKeepsOneOpenPage() {
    m_bar->setOpenPage(2);
    m_bar->resize(127, 400);
    // Traced at 400 pixels: the two closed headers take 2 * 18 = 36 pixels, so the open third page
    // starts at y 36 and is 364 pixels high.
    QCOMPARE(m_bar->page(2)->geometry(), QRect(0, 36, 127, 400 - 36));
    QCOMPARE(m_bar->page(0)->height(), 18);
    QCOMPARE(m_bar->page(1)->height(), 18);
}

void TestNavigationBar::drawsWithoutFocus() {
    // Neither the bar nor its list accepts focus, and a grab of the whole bar still yields an
    // image of its full 127×288 size.
    QCOMPARE(m_bar->focusPolicy(), Qt::NoFocus);
    QCOMPARE(m_bar->page(0)->buttonList()->focusPolicy(), Qt::NoFocus);
    const QImage image = m_bar->grab().toImage();
    QCOMPARE(image.size(), QSize(127, 288));
}

PAPER_TEST_MAIN(TestNavigationBar)
#include "tst_navigationbar.moc"

using namespace paper;
