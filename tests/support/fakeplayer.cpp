#include "fakeplayer.h"

FakePlayer::FakePlayer(QObject *parent)
    : Player(parent)
    , area(new QWidget)
{
}

FakePlayer::~FakePlayer()
{
    // The main window adopts the area as a child and may have deleted it already.
    delete area;
}

void FakePlayer::setSource(const QString &newSource)
{
    ++setSourceCalls;
    source = newSource;
    message.clear();
    if (raiseInside == RaiseInside::SetSource) {
        raiseInside = RaiseInside::Nowhere;
        emit endOfStream(0);
    }
}

void FakePlayer::playFrom(double seconds)
{
    play();
    startedAt.last() = seconds;
    updatePosition(seconds);
}

void FakePlayer::play()
{
    played.append(source);
    startedAt.append(0);
    if (unplayable.contains(source)) {
        // Told unless another source is set first, as a real player drops the failure
        // of a source it no longer plays.
        QMetaObject::invokeMethod(this, [this, start = setSourceCalls] {
            if (setSourceCalls == start)
                emit sourceFailed();
        }, Qt::QueuedConnection);
        return;
    }
    updateActive(true);
    updatePaused(false);
    if (raiseInside == RaiseInside::Play) {
        raiseInside = RaiseInside::Nowhere;
        emit endOfStream(0);
    }
}

void FakePlayer::stop()
{
    ++stopCalls;
    updateActive(false);
}

void FakePlayer::setTrack(Track::Kind kind, qint64 id)
{
    QList<Track> changed = tracks();
    for (Track &track : changed) {
        if (track.kind == kind)
            track.selected = track.id == id;
    }
    updateTracks(changed);
}
