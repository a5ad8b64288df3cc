// Twips, the unit the windows' places and sizes are written in (1/1440 inch): the
// player's width and height are set and read in them, and the layout rules keep their
// figures in them. The toolkit works in logical pixels of 15 twips each.
#pragma once

#include <QRect>

#include <cmath>

inline constexpr int TwipsPerPixel = 15;

// To the nearest whole pixel.
inline int twipsToPixels(double twips)
{
    return int(std::lround(twips / TwipsPerPixel));
}

inline QRect twipsToPixels(const QRect &twips)
{
    return QRect(twipsToPixels(twips.x()), twipsToPixels(twips.y()), twipsToPixels(twips.width()),
                 twipsToPixels(twips.height()));
}

inline float pixelsToTwips(int pixels)
{
    return float(pixels * TwipsPerPixel);
}
