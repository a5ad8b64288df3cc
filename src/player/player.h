// The embedded media player component `m`: the small contract the main window needs
// (size in twips, set source, play, end of stream), whatever decodes and renders, and
// the transport state and controls the desktop's media controls use (pause, position,
// volume, title).
#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QWidget;

// An audio or subtitle track of what plays, as the player lists it.
struct Track
{
    enum class Kind { Audio, Subtitle };
    Kind kind = Kind::Audio;
    qint64 id = 0;     // the player's number for it, from 1
    QString language;  // as tagged ("chi", "en"); empty when untagged
    QString title;     // the track's title, for an external one often its file name
    bool external = false; // loaded from a file beside the media
    bool selected = false;
    bool operator==(const Track &) const = default;
};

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
    // As play(), but a source that is not playing yet starts `seconds` in (a position
    // kept from an earlier run); the next play() starts at 0 again.
    virtual void playFrom(double seconds);
    // The source that will most likely be set when the current one has played to its
    // end (empty: none). The player may prepare it ahead, so that the change is
    // seamless; a different source set then simply starts the ordinary way.
    virtual void setUpcoming(const QString &source) { Q_UNUSED(source); }
    // Shows `text` over the area, where the player says why a source cannot play (empty:
    // none); the next source set takes it away.
    virtual void showMessage(const QString &text) { Q_UNUSED(text); }

    // Transport controls. Positions and durations are in seconds, the volume 0..100.
    virtual void setPaused(bool paused) = 0;
    // Ends what plays; the source stays set, and play() starts it again from the start.
    virtual void stop() = 0;
    // Moves by `offset` seconds from the current position.
    virtual void seek(double offset) = 0;
    virtual void setPosition(double seconds) = 0;
    virtual void setVolume(double volume) = 0;
    virtual void setMuted(bool muted) = 0;
    // Playback speed, 1 the normal one.
    virtual void setSpeed(double speed) { Q_UNUSED(speed); }
    // Selects the audio or subtitle track with `id` among tracks(); 0 selects none
    // (no sound, no subtitles).
    virtual void setTrack(Track::Kind kind, qint64 id) { Q_UNUSED(kind); Q_UNUSED(id); }

    // The window tells the player whether its area fills the screen; the controls show
    // it (their button then leaves full screen).
    void setFullScreen(bool on);
    bool isFullScreen() const { return fullScreen; }

    // The state last reported by the implementation (see the signals below).
    bool isActive() const { return active; }
    bool isPaused() const { return paused; }
    double position() const { return positionSeconds; }
    double duration() const { return durationSeconds; }
    double volume() const { return volumeLevel; }
    bool isMuted() const { return muted; }
    QString mediaTitle() const { return title; }
    double speed() const { return speedFactor; }
    // The audio and subtitle tracks of what plays, in the player's order.
    QList<Track> tracks() const { return trackList; }

signals:
    // A source is loaded, playing or paused (false: nothing is, the area is idle).
    void activeChanged(bool active);
    void pausedChanged(bool paused);
    void positionChanged(double seconds);
    void durationChanged(double seconds);
    void volumeChanged(double volume);
    void mutedChanged(bool muted);
    // The media's own title (a tag or a stream's name); empty when it has none.
    void mediaTitleChanged(const QString &title);
    void speedChanged(double speed);
    // The tracks, or which of them is selected, changed.
    void tracksChanged();

    // A file of the current source has been opened and starts playing: the state
    // reported from now on is the new source's.
    void mediaLoaded();

    // What the player's own controls (its control bar) ask of the window around it:
    // the list decides what is previous and next, the window what is full screen.
    void previousRequested();
    void nextRequested();
    void fullScreenRequested();
    void fullScreenChanged(bool on);

    // The source last set has played to its natural end. Always delivered through the
    // event loop by the real component; a test double may raise it from anywhere.
    void endOfStream(int result);
    // The source last started cannot play (a file that cannot be opened, an unknown
    // format, a refused address, a playlist file without entries); the player shows why.
    // Once per failed start, through the event loop; never for a stop asked for.
    void sourceFailed();

protected:
    // For the implementations: record a new state, and announce it if it changed.
    void updateActive(bool value);
    void updatePaused(bool value);
    void updatePosition(double seconds);
    void updateDuration(double seconds);
    void updateVolume(double value);
    void updateMuted(bool value);
    void updateMediaTitle(const QString &value);
    void updateSpeed(double value);
    void updateTracks(const QList<Track> &value);

private:
    bool active = false;
    bool paused = false;
    double positionSeconds = 0;
    double durationSeconds = 0;
    double volumeLevel = 100;
    bool muted = false;
    QString title;
    double speedFactor = 1;
    QList<Track> trackList;
    bool fullScreen = false;
};
