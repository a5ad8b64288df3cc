// The embedded media player component `m`: the small contract the main window needs
// (size in twips, set source, play, end of stream), whatever decodes and renders.
#pragma once

#include <QObject>
#include <QString>

class QWidget;

class Player : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~Player() override = default;

    // The widget that stands for the component in the main window.
    virtual QWidget *widget() = 0;

    // Sizes are in twips (see twips.h).
    void setWidth(float twips);
    void setHeight(float twips);
    float height();

    // The entry text, exactly as stored in the playlist.
    virtual void setSource(const QString &source) = 0;
    virtual void play() = 0;

signals:
    // The source last set has played to its natural end. Always delivered through the
    // event loop by the real component; a test double may raise it from anywhere.
    void endOfStream(int result);

    // What the player reports while it plays, for controls and desktop integration.
    void pausedChanged(bool paused);
    void positionChanged(double seconds);
    void durationChanged(double seconds);
    void volumeChanged(double percent);
    void mutedChanged(bool muted);
    void mediaTitleChanged(const QString &title);
};
