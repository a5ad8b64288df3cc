#include "windowlayout.h"

using namespace LayoutRule;

WindowLayout layoutWindow(float height, float width, const PlayerHeightStore &store)
{
    WindowLayout out;
    float h = height;
    float w = width;

    // The comparisons are strict: 5000 high or 4600 wide is left alone.
    if (h < LowestHeight)
        h = EnlargedHeight;
    if (w < LeastWidth)
        w = LeastWidth;
    out.windowHeight = h;
    out.windowWidth = w;

    // The ratio is a double; the player keeps a float.
    const float requested = float(double(w) / PlayerAspect);
    out.playerHeight = store ? store(requested) : requested;
    out.playerWidth = w - PlayerInset;

    float lh = h - out.playerHeight - ChromeAllowance;
    if (lh < LeastListHeight) {
        // lh may be negative: the window is resized so that the formula would give a
        // list height of 0 (player height + 1000), yet the list still gets 100.
        out.windowHeight = h - lh;
        lh = LeastListHeight;
    }
    out.listHeight = lh;
    out.listWidth = w - ListInset;
    out.listTop = out.playerHeight + ListGap;
    return out;
}
