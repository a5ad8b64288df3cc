#include "player.h"

#include <QWidget>

#include <cmath>

int twipsToPixels(double twips)
{
    return int(std::lround(twips / Player::TwipsPerPixel));
}

void Player::setWidth(float twips)
{
    QWidget *w = widget();
    w->resize(std::max(0, twipsToPixels(twips)), w->height());
}

void Player::setHeight(float twips)
{
    QWidget *w = widget();
    w->resize(w->width(), std::max(0, twipsToPixels(twips)));
}

float Player::height()
{
    return float(widget()->height() * TwipsPerPixel);
}
