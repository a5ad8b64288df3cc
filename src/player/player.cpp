#include "player.h"

#include "twips.h"

#include <QWidget>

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
    return pixelsToTwips(widget()->height());
}
