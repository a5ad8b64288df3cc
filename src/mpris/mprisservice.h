// The main window and its player on the session bus as an MPRIS 2 media player, so that
// the keyboard's media keys and the desktop's media controls reach them: the root
// interface (raise, quit) and the player interface (transport, position, volume, what
// plays). Started after the window is shown; without a session bus nothing happens.
#pragma once

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

class Form1;

class MprisService : public QObject
{
    Q_OBJECT
public:
    // The bus name taken, or a fallback with the process id when another Tavrin holds it.
    static constexpr char ServiceName[] = "org.mpris.MediaPlayer2.tavrin";
    static constexpr char ObjectPath[] = "/org/mpris/MediaPlayer2";

    // Registers on the session bus, owned by the window; null (and a log line) when
    // there is no session bus or the registration fails.
    static MprisService *start(Form1 &form);

    Form1 &form;

    // The player interface's state, as the adaptors report it.
    QString playbackStatus() const;
    QVariantMap metadata() const;
    qint64 positionMicroseconds() const;
    bool canGoAnywhere() const;

    // A property of `interface` has changed: announced once the current event is done,
    // together with the others that change in it.
    void propertyChanged(const QString &interface, const QString &name);

signals:
    // org.mpris.MediaPlayer2.Player.Seeked, forwarded by the player adaptor.
    void seeked(qint64 positionMicroseconds);

private:
    explicit MprisService(Form1 &form);
    void trackStarted(const QString &entry);
    void flushChanges();

    QString entry;          // the entry last handed to the player
    quint64 trackNumber = 0; // counts the entries handed to the player, for mpris:trackid
    QMap<QString, QSet<QString>> pending; // changed property names per interface
};
