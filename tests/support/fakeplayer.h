// A test double of the player component: records what it is asked to do and raises
// end of stream on demand, also from inside setSource() or play(). play() makes it
// active and unpaused, stop() inactive; the rest of the state is set by the test. A
// source listed as unplayable fails instead: play() leaves it inactive and tells
// sourceFailed() from the event loop, as a real player does.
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
    // Records where it started; the position is then that, and the media loaded.
    void playFrom(double seconds) override;
    void setPaused(bool paused) override { updatePaused(paused); }
    void stop() override;
    void seek(double offset) override { updatePosition(position() + offset); }
    void setPosition(double seconds) override { updatePosition(seconds); }
    void setVolume(double volume) override { updateVolume(volume); }
    void setMuted(bool muted) override { updateMuted(muted); }
    void setUpcoming(const QString &next) override { upcoming = next; }
    void setSpeed(double speed) override { updateSpeed(speed); }
    // Selects the track among tracks(), as a real player reports it; 0: none of the kind.
    void setTrack(Track::Kind kind, qint64 id) override;
    void showMessage(const QString &text) override { message = text; }

    // What a real player reports on its own, on demand.
    using Player::updateDuration;
    using Player::updateMediaTitle;
    using Player::updateMuted;
    using Player::updatePosition;
    using Player::updateTracks;

    // Raise end of stream once, from inside the next call of the given kind.
    void raiseOnceInside(RaiseInside where) { raiseInside = where; }
    void finishStream(int result = 0) { emit endOfStream(result); }

    QString source;
    QStringList played; // the source at each play()
    QList<double> startedAt; // where each play() or playFrom() started
    QString upcoming;        // as last handed ahead
    QString message;         // as last shown
    QStringList unplayable;  // sources that fail at play()
    int setSourceCalls = 0;
    int stopCalls = 0;

private:
    QPointer<QWidget> area; // owned by whoever adopts it, else by this object
    RaiseInside raiseInside = RaiseInside::Nowhere;
};
