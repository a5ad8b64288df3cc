// The window's own title bar and border (TitleBar), on a stand-in main window: what it
// shows, where it leaves the content, and that its buttons and keys take the roads of
// a frame's. Its place in the real window on native Wayland: tst_waylandwindow.
#include "titlebar.h"
#include "windowtitle.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// A main window that records its close events and may refuse them, as Form1 could.
class StandIn : public QMainWindow
{
public:
    // A menu bar with one menu and a bare central widget give the layout tests a menu and content
    // to measure against the bar and border.
    StandIn()
    {
        menuBar()->addMenu(QStringLiteral("文件"));
        setCentralWidget(new QWidget);
        resize(320, 400);
    }
    // Counts every call to closeEvent, accepted or refused, so a test can tell that exactly one
    // close arrived whichever road it took.
    int closeEvents = 0;
    bool refuse = false;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closeEvents;
        // With refuse set the event is ignored and the window must stay shown; otherwise it is
        // accepted and the window hides.
        event->setAccepted(!refuse);
    }
};

} // namespace

class TestTitleBar : public QObject
{
    Q_OBJECT
private slots:
    void edges_data();
    void edges();
    void contentBelowTheBarInsideTheBorder();
    void buttonsAreMinimiseAndCloseOnly();
    void showsTheTitleAsAFrameWould_data();
    void showsTheTitleAsAFrameWould();
    void closeTakesTheCloseEvent_data();
    void closeTakesTheCloseEvent();
    void minimiseAsksForTheMinimisedState();
    void windowMenuOnAltSpace();
    void goneInFullScreen();
};

// Rows for a 300 x 400 size: x 0 to 2 is the left border and y 397 to 399 the bottom, and within
// 16 pixels of a corner along an edge both edges are reported.
void TestTitleBar::edges_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<Qt::Edges>("edges");

    // A 300 x 400 window: border 3, corners reaching 16 along each edge.
    QTest::addRow("inside") << QPoint(150, 200) << Qt::Edges();
    QTest::addRow("just inside the left border") << QPoint(3, 200) << Qt::Edges();
    QTest::addRow("left") << QPoint(0, 200) << Qt::Edges(Qt::LeftEdge);
    QTest::addRow("right, last pixel") << QPoint(299, 200) << Qt::Edges(Qt::RightEdge);
    // y = 2 lies on the bar yet inside the top border, so the top edge is reported even though the
    // bar covers it.
    QTest::addRow("top, on the bar") << QPoint(150, 2) << Qt::Edges(Qt::TopEdge);
    QTest::addRow("bottom") << QPoint(150, 397) << Qt::Edges(Qt::BottomEdge);
    QTest::addRow("bar below its top border") << QPoint(150, 3) << Qt::Edges();
    QTest::addRow("top left corner") << QPoint(0, 0) << (Qt::TopEdge | Qt::LeftEdge);
    QTest::addRow("bottom right corner") << QPoint(299, 399) << (Qt::BottomEdge | Qt::RightEdge);
    // y = 15 is the last pixel within the corner's reach of 16, so the top edge joins the left; at
    // y = 16 only the left remains.
    QTest::addRow("left edge near the top") << QPoint(1, 15) << (Qt::TopEdge | Qt::LeftEdge);
    QTest::addRow("left edge past the corner") << QPoint(1, 16) << Qt::Edges(Qt::LeftEdge);
    // 299 - 284 = 15, inside the reach of 16 from the right, so the right edge joins the bottom.
    QTest::addRow("bottom edge near the right") << QPoint(284, 398) << (Qt::BottomEdge | Qt::RightEdge);
    QTest::addRow("top edge near the right") << QPoint(290, 1) << (Qt::TopEdge | Qt::RightEdge);
    QTest::addRow("right edge near the bottom") << QPoint(298, 384) << (Qt::BottomEdge | Qt::RightEdge);
}

void TestTitleBar::edges()
{
    QFETCH(QPoint, pos);
    QFETCH(Qt::Edges, edges);
    // edgesAt takes only a point and a size, so the rule is checked with no window shown.
    QCOMPARE(OwnFrame::edgesAt(pos, QSize(300, 400)), edges);
}

void TestTitleBar::contentBelowTheBarInsideTheBorder()
{
    StandIn window;
    auto *bar = new TitleBar(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Frameless: neither Qt nor the compositor adds a frame of their own.
    QVERIFY(window.windowHandle()->flags() & Qt::FramelessWindowHint);
    // Equal frame and window geometry means nothing is drawn outside the window; the bar and
    // border have to fit inside it.
    QCOMPARE(window.frameGeometry(), window.geometry());
    QCOMPARE(bar->geometry(), QRect(0, 0, window.width(), OwnFrame::BarHeight));
    // The menu and the content keep off the bar and the border, at any size.
    for (const QSize size : {QSize(320, 400), QSize(500, 300)}) {
        window.resize(size);
        // The resize reaches the platform window and the layout later, so both size and menu
        // position are polled until they settle.
        QTRY_COMPARE(window.size(), size);
        QTRY_COMPARE(window.menuBar()->geometry().topLeft(), QPoint(OwnFrame::Border, OwnFrame::BarHeight));
        QCOMPARE(window.menuBar()->width(), size.width() - 2 * OwnFrame::Border);
        // The content starts one pixel below the menu's bottom b and ends at the bottom border: at
        // 320 x 400 its height is 400 - Border - b - 1.
        QCOMPARE(window.centralWidget()->geometry(),
                 QRect(OwnFrame::Border, window.menuBar()->geometry().bottom() + 1, size.width() - 2 * OwnFrame::Border,
                       size.height() - OwnFrame::Border - window.menuBar()->geometry().bottom() - 1));
        QCOMPARE(bar->width(), size.width());
        QVERIFY(bar->closeButton()->geometry().right() < size.width() - OwnFrame::Border);
    }
}

void TestTitleBar::buttonsAreMinimiseAndCloseOnly()
{
    StandIn window;
    auto *bar = new TitleBar(&window);
    QStringList names;
    // Every button under the bar is gathered, so any third one, such as maximise, would fail the
    // comparison.
    for (const QAbstractButton *button : bar->findChildren<QAbstractButton *>()) {
        names.append(button->accessibleName());
        // Out of the Tab chain, as an X11 frame's buttons are.
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }
    // Sorting makes the button check ignore child order, while the window menu's order, minimise
    // before close, is compared as it stands.
    names.sort();
    QCOMPARE(names, QStringList({QStringLiteral("关闭"), QStringLiteral("最小化")}));
    QStringList menuItems;
    for (const QAction *action : bar->windowMenu()->actions())
        menuItems.append(action->text());
    QCOMPARE(menuItems, QStringList({QStringLiteral("最小化"), QStringLiteral("关闭")}));
}

void TestTitleBar::showsTheTitleAsAFrameWould_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("shown");

    QTest::addRow("plain") << QStringLiteral("Tavrin") << QStringLiteral("Tavrin");
    // What the caption is set to while an entry plays: exactly its text.
    QTest::addRow("an entry with [*]") << QStringLiteral("a[*]b.mp3") << QStringLiteral("a[*]b.mp3");
    QTest::addRow("empty") << QString() << QString();
}

void TestTitleBar::showsTheTitleAsAFrameWould()
{
    QFETCH(QString, title);
    QFETCH(QString, shown);
    StandIn window;
    auto *bar = new TitleBar(&window);
    window.setWindowTitle(QStringLiteral("before"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(bar->shownTitle(), QStringLiteral("before"));
    setExactWindowTitle(&window, title);
    QCOMPARE(bar->shownTitle(), shown);
}

void TestTitleBar::closeTakesTheCloseEvent_data()
{
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<bool>("byKey"); // Alt+F4, not the button

    QTest::addRow("button") << false << false;
    QTest::addRow("button, close refused") << true << false;
    QTest::addRow("Alt+F4") << false << true;
}

void TestTitleBar::closeTakesTheCloseEvent()
{
    QFETCH(bool, refuse);
    QFETCH(bool, byKey);
    StandIn window;
    window.refuse = refuse;
    auto *bar = new TitleBar(&window);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    if (byKey)
        QTest::keyClick(&window, Qt::Key_F4, Qt::AltModifier);
    else
        QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    // One close event by either road: the button and Alt+F4 both go through closeEvent once.
    QCOMPARE(window.closeEvents, 1);
    // Visibility must equal refuse: an accepted close hides the window, a refused one leaves it
    // shown.
    QCOMPARE(window.isVisible(), refuse);
}

void TestTitleBar::minimiseAsksForTheMinimisedState()
{
    StandIn window;
    auto *bar = new TitleBar(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy states(window.windowHandle(), &QWindow::windowStateChanged);
    QTest::mouseClick(bar->minimiseButton(), Qt::LeftButton);
    // The widget's state holds the request at once, while the QWindow's signal may arrive later,
    // hence the polling.
    QVERIFY(window.windowState() & Qt::WindowMinimized);
    QTRY_VERIFY(!states.isEmpty());
    QCOMPARE(states.first().at(0).value<Qt::WindowState>(), Qt::WindowMinimized);
    QCOMPARE(window.closeEvents, 0);
}

void TestTitleBar::windowMenuOnAltSpace()
{
    StandIn window;
    auto *bar = new TitleBar(&window);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_Space, Qt::AltModifier);
    QTRY_VERIFY(bar->windowMenu()->isVisible());
    // Its first item minimises.
    QTest::keyClick(bar->windowMenu(), Qt::Key_Down);
    QTest::keyClick(bar->windowMenu(), Qt::Key_Return);
    QTRY_VERIFY(window.windowState() & Qt::WindowMinimized);
}

void TestTitleBar::goneInFullScreen()
{
    StandIn window;
    auto *bar = new TitleBar(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.setWindowState(Qt::WindowFullScreen);
    // Checked with no wait, so the bar must hide in the same call that changes the state.
    QVERIFY(!bar->isVisible());
    // Full screen drops all margins, putting the menu at the corner; back to normal they return to
    // Border on three sides and BarHeight on top.
    QCOMPARE(window.contentsMargins(), QMargins());
    QTRY_COMPARE(window.menuBar()->geometry().topLeft(), QPoint(0, 0));
    window.setWindowState(Qt::WindowNoState);
    QVERIFY(bar->isVisible());
    QCOMPARE(window.contentsMargins(),
             QMargins(OwnFrame::Border, OwnFrame::BarHeight, OwnFrame::Border, OwnFrame::Border));
    QTRY_COMPARE(window.menuBar()->geometry().topLeft(), QPoint(OwnFrame::Border, OwnFrame::BarHeight));
}

QTEST_MAIN(TestTitleBar)
#include "tst_titlebar.moc"
