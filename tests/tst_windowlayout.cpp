// The layout rule of the main window: the arithmetic on its own, that it settles, and
// the main window applying it.
#include "player.h"
#include "testsupport.h"
#include "twips.h"
#include "windowlayout.h"

#include <QListView>
#include <QTest>

#include <cmath>
#include <limits>

using namespace TestSupport;

namespace {

// A player that keeps whole pixels, as the real ones do.
float keepWholePixels(float twips)
{
    return pixelsToTwips(twipsToPixels(twips));
}

} // namespace

class TestWindowLayout : public QObject
{
    Q_OBJECT
private slots:
    void rule_data();
    void rule();
    void settlesInWholePixels();
    void listStaysInAWindowTheRuleCannotHave_data();
    void listStaysInAWindowTheRuleCannotHave();
    void mainWindowFollowsTheRule_data();
    void mainWindowFollowsTheRule();
};

void TestWindowLayout::rule_data()
{
    QTest::addColumn<float>("height");
    QTest::addColumn<float>("width");
    QTest::addColumn<bool>("wholePixels");
    QTest::addColumn<float>("expectedHeight");
    QTest::addColumn<float>("expectedWidth");
    QTest::addColumn<float>("playerHeight");
    QTest::addColumn<float>("listHeight");

    // 4600 / 1.15 = 4000: the player of a window at the least width.
    QTest::addRow("below both minimums") << 3000.f << 3000.f << false << 5415.f << 4600.f << 4000.f << 415.f;
    QTest::addRow("4999 high is enlarged to 5415, not 5000")
        << 4999.f << 4600.f << false << 5415.f << 4600.f << 4000.f << 415.f;
    QTest::addRow("exactly 4600 wide is left alone") << 7000.f << 4600.f << false << 7000.f << 4600.f << 4000.f << 2000.f;
    QTest::addRow("4599 wide is widened to exactly 4600")
        << 7000.f << 4599.f << false << 7000.f << 4600.f << 4000.f << 2000.f;
    // At the least width, a window 5000 high has a list height of exactly 0: the window
    // is "resized" to its own height and keeps it.
    QTest::addRow("exactly 5000 high is left alone") << 5000.f << 4600.f << false << 5000.f << 4600.f << 4000.f << 100.f;
    QTest::addRow("list height of exactly 100 is used unchanged")
        << 5100.f << 4600.f << false << 5100.f << 4600.f << 4000.f << 100.f;
    QTest::addRow("list height 99 shrinks the window to player + 1000")
        << 5099.f << 4600.f << false << 5000.f << 4600.f << 4000.f << 100.f;
    QTest::addRow("widening without height grows the window to player + 1000")
        << 6000.f << 6900.f << false << 7000.f << 6900.f << 6000.f << 100.f;
    QTest::addRow("a tall window gives the list the rest") << 9000.f << 4600.f << false << 9000.f << 4600.f << 4000.f << 4000.f;
    // 4605 / 1.15 = 4004.3, kept as 267 px = 4005: the list works from the 4005.
    QTest::addRow("the list follows the height the player kept")
        << 5415.f << 4605.f << true << 5415.f << 4605.f << 4005.f << 410.f;
}

void TestWindowLayout::rule()
{
    QFETCH(float, height);
    QFETCH(float, width);
    QFETCH(bool, wholePixels);
    QFETCH(float, expectedHeight);
    QFETCH(float, expectedWidth);
    QFETCH(float, playerHeight);
    QFETCH(float, listHeight);

    const WindowLayout out = layoutWindow(height, width, wholePixels ? PlayerHeightStore(keepWholePixels) : nullptr);
    QCOMPARE(out.windowHeight, expectedHeight);
    QCOMPARE(out.windowWidth, expectedWidth);
    QCOMPARE(out.playerHeight, playerHeight);
    QCOMPARE(out.listHeight, listHeight);
    // At every size: player 50 and list 200 narrower than the window, list 10 below it.
    QCOMPARE(out.playerWidth, expectedWidth - 50);
    QCOMPARE(out.listWidth, expectedWidth - 200);
    QCOMPARE(out.listTop, playerHeight + 10);

    // The window answers a resize with a resize event of its own: from the size the
    // rule enforced, the rule must ask for nothing more.
    const WindowLayout again = layoutWindow(out.windowHeight, out.windowWidth,
                                            wholePixels ? PlayerHeightStore(keepWholePixels) : nullptr);
    QCOMPARE(again.windowHeight, out.windowHeight);
    QCOMPARE(again.windowWidth, out.windowWidth);
    QCOMPARE(again.listHeight, out.listHeight);
}

void TestWindowLayout::settlesInWholePixels()
{
    // The window's size is whole pixels, so what the rule asks for is rounded. Rounding
    // must not start a resize loop: from the size the window got, the rule asks for
    // that same size again, whatever the window was dragged to.
    for (int w = 150; w <= 900; w += 7) {
        for (int h = 150; h <= 900; h += 11) {
            const WindowLayout first = layoutWindow(float(h * 15), float(w * 15), keepWholePixels);
            const QSize got(twipsToPixels(first.windowWidth), twipsToPixels(first.windowHeight));
            const WindowLayout second = layoutWindow(float(got.height() * 15), float(got.width() * 15), keepWholePixels);
            const QSize asked(twipsToPixels(second.windowWidth), twipsToPixels(second.windowHeight));
            if (asked != got)
                QFAIL(qPrintable(QStringLiteral("%1x%2 px: first %3x%4, then %5x%6")
                                     .arg(w).arg(h).arg(got.width()).arg(got.height())
                                     .arg(asked.width()).arg(asked.height())));
            QVERIFY(second.listHeight >= 100);
            // The least height named to the window manager forbids no height the rule
            // leaves a window at.
            if (got.height() <= tallestEnlargedPixels())
                QFAIL(qPrintable(QStringLiteral("%1x%2 px settles at %3 px high, below the least height %4")
                                     .arg(w).arg(h).arg(got.height()).arg(tallestEnlargedPixels())));
        }
    }
    // ...and a window held at that least height, as a frame drag below it is, is
    // enlarged as a lower one would be.
    QCOMPARE(layoutWindow(float(tallestEnlargedPixels() * 15), 4600).windowHeight, 5415.f);
    // One pixel taller is not enlarged (at the least width the list's 100 twips then
    // make it player + 1000 high).
    QCOMPARE(layoutWindow(float((tallestEnlargedPixels() + 1) * 15), 4600).windowHeight, 5000.f);
}

void TestWindowLayout::listStaysInAWindowTheRuleCannotHave_data()
{
    QTest::addColumn<float>("height");
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("available"); // the screen's available outer height
    QTest::addColumn<float>("granted");   // the most the window manager lets the window have
    QTest::addColumn<float>("rows");      // four whole rows of the list
    QTest::addColumn<float>("settledHeight");
    QTest::addColumn<float>("playerHeight");
    QTest::addColumn<float>("playerWidth");
    QTest::addColumn<float>("listHeight");

    const float any = std::numeric_limits<float>::infinity();
    // Granted what it asks: the rule's own result, as in the rows above, least list too.
    QTest::addRow("granted: nothing changes") << 6000.f << 6900.f << any << any << 1200.f << 7000.f << 6000.f << 6850.f << 100.f;
    QTest::addRow("taller than the screen already: kept") << 9000.f << 4600.f << 6000.f << any << 1200.f << 9000.f << 4000.f << 4550.f << 4000.f;
    // 900 px wide on a 1280 x 800 screen with a 32 px panel: the rule wants 900 / 1.15 px
    // of player + 1000 twips, more than the 768 px there are. It asks for 768 px; the
    // list gets a third of that and the player the rest less 1000 twips, 1.15 times
    // as wide as it is high.
    QTest::addRow("widened past the screen") << 5415.f << 13500.f << 11520.f << any << 1200.f << 11520.f << 6680.f << 7682.f << 3840.f;
    // Tiled at 1276 x 757 px: the window manager keeps that size whatever is asked.
    QTest::addRow("tiled") << 11355.f << 19140.f << any << 11355.f << 1200.f << 11355.f << 6570.f << 7555.5f << 3785.f;
    // A low tile, where four rows are more than a third.
    QTest::addRow("tiled low: four rows") << 4500.f << 19140.f << any << 4500.f << 1800.f << 4500.f << 1700.f << 1955.f << 1800.f;
    // Maximised on a screen of 1280 x 600 px.
    QTest::addRow("maximised on a low screen") << 9000.f << 19200.f << 9000.f << 9000.f << 1200.f << 9000.f << 5000.f << 5750.f << 3000.f;
    // A screen lower than the least height: the window is not enlarged past it.
    QTest::addRow("screen lower than the least height") << 3000.f << 3000.f << 4500.f << any << 1200.f << 4500.f << 2000.f << 2300.f << 1500.f;
    QTest::addRow("least height refused") << 3000.f << 4600.f << any << 4900.f << 1200.f << 4900.f << 2266.6667f << 2606.6667f << 1633.3333f;
    // From the height it got, the rule needs no more: its own layout.
    QTest::addRow("granted a little less than the enlarged height")
        << 3000.f << 4600.f << any << 5400.f << 1200.f << 5400.f << 4000.f << 4550.f << 400.f;
    QTest::addRow("no room for a player at all") << 900.f << 4600.f << 900.f << any << 1200.f << 900.f << 0.f << 0.f << 100.f;
}

void TestWindowLayout::listStaysInAWindowTheRuleCannotHave()
{
    QFETCH(float, height);
    QFETCH(float, width);
    QFETCH(float, available);
    QFETCH(float, granted);
    QFETCH(float, rows);
    QFETCH(float, settledHeight);
    QFETCH(float, playerHeight);
    QFETCH(float, playerWidth);
    QFETCH(float, listHeight);

    // The window asks, the window manager grants what it will, and the window lays out
    // again from what it got, until it asks for the size it has.
    float h = height;
    float w = width;
    WindowLayout rule;
    for (int round = 0;; ++round) {
        QVERIFY2(round < 4, "the window keeps asking for another size");
        rule = layoutWindow(h, w, {}, available);
        QVERIFY(rule.windowHeight <= std::max(h, available));
        const float got = std::min(rule.windowHeight, granted);
        if (got == h && rule.windowWidth == w)
            break;
        h = got;
        w = rule.windowWidth;
    }
    QCOMPARE(h, settledHeight);

    const WindowLayout out = fitToGranted(rule, h, w, {}, rows);
    QCOMPARE(out.playerHeight, playerHeight);
    QCOMPARE(out.playerWidth, playerWidth);
    QCOMPARE(out.listHeight, listHeight);
    QCOMPARE(out.listWidth, w - 200);
    QCOMPARE(out.listTop, playerHeight + 10);
    // The list is inside the window: it reaches no further into the allowance for frame
    // and menu than the rule's own least list does.
    QVERIFY(out.listHeight >= 100);
    QVERIFY(out.listTop + out.listHeight <= std::max(h - 1000 + 110, 110.f));
    QVERIFY(out.playerWidth <= w - 50);
    // Where the player gave way, the list has four rows or a third of the window.
    if (out.playerHeight < rule.playerHeight && out.playerHeight > 0)
        QVERIFY(out.listHeight >= std::max(rows, h / 3) - 0.01f);
}

void TestWindowLayout::mainWindowFollowsTheRule_data()
{
    addMainWindowLayoutRows();
}

void TestWindowLayout::mainWindowFollowsTheRule()
{
    QFETCH(QSize, requested);
    QFETCH(QSize, settled);
    QFETCH(int, playerHeight);
    QFETCH(int, listHeight);

    Form1InTempDir fixture;
    QVERIFY(fixture.startedQuietly());
    FakePlayer *player = fixture.started->player;
    Form1 &form = *fixture.started->form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // Asked for through the window's own size, as a window manager would.
    const QSize frame = form.frameGeometry().size() - form.size();
    form.resize(requested - frame);
    QTRY_COMPARE(form.frameGeometry().size(), settled);
    QWidget *area = player->widget();
    QCOMPARE(area->geometry(), QRect(0, 0, twipsToPixels(settled.width() * 15 - 50), playerHeight));
    QCOMPARE(form.list()->geometry(),
             QRect(0, twipsToPixels(playerHeight * 15 + 10), twipsToPixels(settled.width() * 15 - 200), listHeight));
    form.close();
    QCOMPARE(fixture.started->warnings, QStringList());
}

QTEST_MAIN(TestWindowLayout)
#include "tst_windowlayout.moc"
