/*
 * Holds the parts of Player shared by every implementation: sizing its widget in twips, tracking
 * full screen, starting from a kept position, and recording reported state. Each update helper
 * stores a value and emits the matching signal only when it differs from the stored one, so a
 * repeated report emits nothing.
 */
#include "player.h"

#include "twips.h"

#include <QWidget>

void Player::setWidth(float twips)
{
    QWidget *w = widget();
    // A negative size in twips clamps to 0 pixels; the other dimension stays.
    w->resize(std::max(0, twipsToPixels(twips)), w->height());
}

void Player::setHeight(float twips)
{
    QWidget *w = widget();
    w->resize(w->width(), std::max(0, twipsToPixels(twips)));
}

void Player::setFullScreen(bool on)
{
    if (fullScreen == on)
        return;
    fullScreen = on;
    emit fullScreenChanged(on);
}

float Player::height()
{
    return pixelsToTwips(widget()->height());
}

void Player::playFrom(double seconds)
{
    // Seeks only after play(); 0 or less leaves the source where play() starts it.
    play();
    if (seconds > 0)
        setPosition(seconds);
}

namespace {

// `signal` is a pointer to a Player signal taking the new value, called on `player`.
template<typename T, typename Signal>
void update(Player *player, T &field, const T &value, Signal signal)
{
    if (field == value)
        return;
    field = value;
    emit (player->*signal)(value);
}

} // namespace

void Player::updateActive(bool value)
{
    update(this, active, value, &Player::activeChanged);
}

void Player::updatePaused(bool value)
{
    update(this, paused, value, &Player::pausedChanged);
}

void Player::updatePosition(double seconds)
{
    update(this, positionSeconds, seconds, &Player::positionChanged);
}

void Player::updateDuration(double seconds)
{
    update(this, durationSeconds, seconds, &Player::durationChanged);
}

void Player::updateVolume(double value)
{
    update(this, volumeLevel, value, &Player::volumeChanged);
}

void Player::updateMuted(bool value)
{
    update(this, muted, value, &Player::mutedChanged);
}

void Player::updateMediaTitle(const QString &value)
{
    update(this, title, value, &Player::mediaTitleChanged);
}

void Player::updateSpeed(double value)
{
    update(this, speedFactor, value, &Player::speedChanged);
}

void Player::updateTracks(const QList<Track> &value)
{
    // Track's defaulted == compares every field, so a change of `selected` alone emits
    // tracksChanged.
    if (trackList == value)
        return;
    trackList = value;
    emit tracksChanged();
}
