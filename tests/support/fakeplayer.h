// A test double of the player component: records what it is asked to do and raises
// end of stream on demand, also from inside setSource() or play(). play() makes it
// active and unpaused, stop() inactive; the rest of the state is set by the test.
#pragma once

#include "player.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

class FakePlayer : public Player
{
    Q_OBJECT
public:
    enum class RaiseInside { Nowhere, SetSource, Play };

    explicit FakePlayer(QObject *parent = nullptr);
    ~FakePlayer() override;

    QWidget *widget() override { return area; }
    void setSource(const QString &source) override;
    void play() override;
    void setPaused(bool paused) override { updatePaused(paused); }
    void stop() override;
    void seek(double offset) override { updatePosition(position() + offset); }
    void setPosition(double seconds) override { updatePosition(seconds); }
    void setVolume(double volume) override { updateVolume(volume); }
    void setMuted(bool muted) override { updateMuted(muted); }

    // What a real player reports on its own, on demand.
    using Player::updateDuration;
    using Player::updateMediaTitle;
    using Player::updateMuted;
    using Player::updatePosition;

    // Raise end of stream once, from inside the next call of the given kind.
    void raiseOnceInside(RaiseInside where) { raiseInside = where; }
    void finishStream(int result = 0) { emit endOfStream(result); }

    QString source;
    QStringList played; // the source at each play()
    int setSourceCalls = 0;
    int stopCalls = 0;

private:
    QPointer<QWidget> area; // owned by whoever adopts it, else by this object
    RaiseInside raiseInside = RaiseInside::Nowhere;
};
