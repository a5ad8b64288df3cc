// The layout rule of the main window: from the window's outer size, the geometry of the
// player `m` and the playlist `l`, and the window size the rule enforces. Pure
// arithmetic in twips, so it runs without any window.
#pragma once

#include <functional>
#include <limits>

struct WindowLayout
{
    // The window's outer size after the rule: where it differs from the size given,
    // the window is to be resized to it.
    float windowHeight = 0;
    float windowWidth = 0;
    // The height the rule wants before it is capped at the screen's available height.
    float ruleHeight = 0;
    // The player keeps its left and top at 0; only its size is set.
    float playerWidth = 0;
    float playerHeight = 0; // the height as the player stores it
    // The list's left edge stays at 0.
    float listTop = 0;
    float listWidth = 0;
    float listHeight = 0;
};

// The values the rule uses, in twips.
namespace LayoutRule {
constexpr float LowestHeight = 5000;   // a window lower than this is enlarged...
constexpr float EnlargedHeight = 5415; // ...to this height, not to 5000
constexpr float LeastWidth = 4600;     // a narrower window is widened to exactly this
constexpr double PlayerAspect = 1.15;  // player width : height
constexpr float PlayerInset = 50;      // the player is this much narrower than the window
constexpr float ChromeAllowance = 1000; // frame, title bar, menu bar and gaps
constexpr float LeastListHeight = 100;
constexpr float ListInset = 200;       // the list is this much narrower than the window
constexpr float ListGap = 10;          // between the player's bottom and the list's top
} // namespace LayoutRule

// How the player stores a height it is given (a real one rounds to whole pixels); the
// rule reads the height back rather than trusting what it asked for.
using PlayerHeightStore = std::function<float(float requested)>;

// `height` and `width` are the window's outer size, frame and menu bar included.
// `availableHeight` is the outer height the screen has room for: the rule never grows
// the window past it.
WindowLayout layoutWindow(float height, float width, const PlayerHeightStore &store = {},
                          float availableHeight = std::numeric_limits<float>::infinity());

// The tallest outer height, in whole pixels, that the rule enlarges: the least height to
// name to the window manager. Every height the rule can leave a window at is taller, so
// a window manager that keeps a window from going below it forbids none of them, and a
// frame dragged down to it ends where the rule puts a window dragged lower still.
int tallestEnlargedPixels();

// The controls for a window that has a smaller outer size than the rule asks for
// (`rule`, from layoutWindow()): the window manager did not grant it (tiling, a height
// capped at the screen, a maximised window), or has not yet. Where the height is short,
// the player gives way, keeping its ratio and so becoming narrower than the window,
// until the list has `leastRows` twips (a few whole rows) or a third of the window's
// height, whichever is larger: the rule's own 100 twips are for a window the user can
// still make taller. The rule's own layout where the window has the rule's size. The
// window size asked for stays the rule's.
WindowLayout fitToGranted(const WindowLayout &rule, float grantedHeight, float grantedWidth,
                          const PlayerHeightStore &store = {}, float leastRows = 0);
