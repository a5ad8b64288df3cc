// The player and its playlist on the session bus as an MPRIS 2 media player, so that
// the keyboard's media keys and the desktop's media controls reach them: the root
// interface (raise, quit) and the player interface (transport, position, volume, speed,
// the play mode, what plays). It works on the parts it is handed, not on the window.
// Started after the window is shown; without a session bus nothing happens.
#pragma once

#include "playmode.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>

class PlaybackSequencer;
class Player;
class PlaylistModel;

class MprisService : public QObject
{
    Q_OBJECT
public:
    // The bus name taken, or a fallback with the process id when another Tavrin holds it.
    static constexpr char ServiceName[] = "org.mpris.MediaPlayer2.tavrin";
    static constexpr char ObjectPath[] = "/org/mpris/MediaPlayer2";

    // What the media controls work on. All must outlive the service.
    struct Parts
    {
        Player &player;
        PlaybackSequencer &sequencer; // next, previous, play and stop on the list
        PlaylistModel &model;         // the entries, and the one marked as playing
        std::function<void()> raise;  // shows the window and brings it to the front
        std::function<void()> quit;   // ends the program as closing the window does
    };

    // Registers on the session bus, owned by `owner`; null (and a log line) when there
    // is no session bus or the registration fails. An entry already playing is taken
    // as the current track.
    static MprisService *start(const Parts &parts, QObject *owner);

    // The service off the bus: what start() registers, for tests to read and call.
    MprisService(const Parts &parts, QObject *owner);

    const Parts parts;

    // The player interface's state, as the adaptors report it.
    QString playbackStatus() const;
    QVariantMap metadata() const;
    qint64 positionMicroseconds() const;
    // The current track's length in seconds, 0 while unknown (also while it opens).
    double trackSeconds() const;
    bool canGoAnywhere() const;

    // The play mode as MPRIS says it: LoopStatus "Playlist" (顺序, 随机), "Track"
    // (单曲循环) or "None" (播完停止), and Shuffle (随机).
    static QString loopStatusOf(PlayMode mode);
    static bool shuffleOf(PlayMode mode);
    // The mode after a desktop set LoopStatus or Shuffle in `mode`; an unknown status
    // changes nothing. Shuffle off leaves every mode but 随机 as it is; "Playlist" keeps
    // 随机.
    static PlayMode withLoopStatus(PlayMode mode, const QString &status);
    static PlayMode withShuffle(PlayMode mode, bool shuffle);
    // The speeds offered, those of the speed menu: a speed set beyond them by mpv's
    // keys widens them, so that the rate reported always lies within.
    static constexpr double LeastRate = 0.5;
    static constexpr double GreatestRate = 2.0;

    // A property of `interface` has changed: announced once the current event is done,
    // together with the others that change in it.
    void propertyChanged(const QString &interface, const QString &name);

    // An entry of the list has been handed to the player (the window's entryStarted).
    // Until the player has opened it, the track is its file name with no length.
    void trackStarted(const QString &entry);

signals:
    // org.mpris.MediaPlayer2.Player.Seeked, forwarded by the player adaptor.
    void seeked(qint64 positionMicroseconds);

private:
    void flushChanges();
    // The row of the entry that plays, -1 when it is no longer in the list.
    int trackRow() const;
    // Its tags (xesam:artist, xesam:album, xesam:trackNumber) and its cover (mpris:artUrl).
    void insertMediaTags(QVariantMap &map) const;
    void watchMediaTags();

    bool onBus = false;      // changes are announced only once registered

    QString entry;          // the entry last handed to the player
    quint64 trackNumber = 0; // counts the entries handed to the player, for mpris:trackid
    // The player has opened the entry's file: the title and length it reports are this
    // entry's. Before that they are still the previous entry's.
    bool trackLoaded = true;
    QMap<QString, QSet<QString>> pending; // changed property names per interface
};
