// A test double of the player component: records what it is asked to do and raises
// end of stream on demand, also from inside setSource() or play().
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

    // Raise end of stream once, from inside the next call of the given kind.
    void raiseOnceInside(RaiseInside where) { raiseInside = where; }
    void finishStream(int result = 0) { emit endOfStream(result); }

    QString source;
    QStringList played; // the source at each play()
    int setSourceCalls = 0;

private:
    QPointer<QWidget> area; // owned by whoever adopts it, else by this object
    RaiseInside raiseInside = RaiseInside::Nowhere;
};
