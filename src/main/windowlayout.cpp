#include "windowlayout.h"

#include "twips.h"

#include <algorithm>
#include <cmath>

using namespace LayoutRule;

WindowLayout layoutWindow(float height, float width, const PlayerHeightStore &store, float availableHeight)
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
    // The rule never makes the window taller than the screen holds; the controls then
    // fit the lower window (fitToGranted). A height the window has already is kept.
    out.ruleHeight = out.windowHeight;
    if (out.windowHeight > height)
        out.windowHeight = std::max(height, std::min(out.windowHeight, availableHeight));
    return out;
}

int tallestEnlargedPixels()
{
    return int(std::ceil(LowestHeight / TwipsPerPixel)) - 1;
}

WindowLayout fitToGranted(const WindowLayout &rule, float grantedHeight, float grantedWidth,
                          const PlayerHeightStore &store, float leastRows)
{
    const float h = grantedHeight;
    const float w = std::min(grantedWidth, rule.windowWidth);
    if (h >= rule.ruleHeight && w >= rule.windowWidth)
        return rule;

    WindowLayout out = rule;
    out.listWidth = w - ListInset;
    out.playerWidth = w - PlayerInset;
    const float leastList = std::max({LeastListHeight, leastRows, h / 3});
    const float room = h - ChromeAllowance - leastList; // the most the player may have
    if (rule.playerHeight > room) {
        const float requested = std::max(room, 0.f);
        const float kept = store ? store(requested) : requested;
        out.playerHeight = kept;
        out.playerWidth = std::min(out.playerWidth, float(double(kept) * PlayerAspect));
    }
    out.listHeight = std::max(h - out.playerHeight - ChromeAllowance, LeastListHeight);
    out.listTop = out.playerHeight + ListGap;
    return out;
}
