/*
 * Puts the player on the D-Bus session bus as an MPRIS player: two adaptors answer the root and
 * player interfaces by reading or driving the Player, the PlaybackSequencer and the PlaylistModel
 * held in `parts`. start() exports the object and takes a bus name. The constructor connects those
 * parts' signals to propertyChanged(), which collects changed property names per interface and
 * schedules one flushChanges() on the next event-loop turn. flushChanges() reads the current
 * values back through the adaptor that declares that interface and sends them in one
 * PropertiesChanged signal. trackStarted() gives each started entry a new track number and holds
 * back the player's title and length until mediaLoaded says they belong to that entry.
 */
#include "mprisservice.h"

#include "pathbytes.h"
#include "player.h"
#include "playbacksequencer.h"
#include "playlistmodel.h"
#include "sourcepolicy.h"
#include "urlscheme.h"
#include "xdgfolders.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaClassInfo>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>

Q_LOGGING_CATEGORY(lcMpris, "tavrin.mpris", QtInfoMsg)

namespace {

const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

// MPRIS counts time in microseconds, the player in seconds.
qint64 toMicroseconds(double seconds)
{
    // The cast truncates toward zero: 1.5 s gives 1500000, and 0.0000004 s gives 0.
    return qint64(seconds * 1e6);
}

// A time in the track: from 0 to its length (or on without end, when the length is
// unknown). mpv reports the target of a seek as the position until it gets there,
// however far outside the track that was.
double withinTrack(double seconds, double duration)
{
    // NaN, infinities and negative times all give 0. For example, (250, 200) gives 200, and (250,
    // 0) gives 250, because an unknown length sets no upper bound.
    if (!std::isfinite(seconds) || seconds < 0)
        return 0;
    return duration > 0 ? std::min(seconds, duration) : seconds;
}

// The root interface: who we are, raise and quit.
class RootAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    // The adaptor is a child of the service, so registerObject with ExportAdaptors exports it, the
    // service's destruction deletes it, and flushChanges() finds it among children().
    explicit RootAdaptor(MprisService *service) : QDBusAbstractAdaptor(service), service(service) {}

    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    // No TrackList interface is exported; the trackid in metadata() exists only so SetPosition can
    // tell which track it is meant for.
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Tavrin"); }
    QString desktopEntry() const { return QStringLiteral("tavrin"); }
    QStringList supportedUriSchemes() const { return UrlScheme::playable(); }
    QStringList supportedMimeTypes() const
    {
        return {QStringLiteral("audio/mpeg"),      QStringLiteral("audio/ogg"),   QStringLiteral("audio/flac"),
                QStringLiteral("audio/x-wav"),     QStringLiteral("audio/mp4"),   QStringLiteral("audio/aac"),
                QStringLiteral("audio/x-matroska"), QStringLiteral("audio/webm"), QStringLiteral("video/mp4"),
                QStringLiteral("video/x-matroska"), QStringLiteral("video/webm"), QStringLiteral("video/ogg"),
                QStringLiteral("video/mpeg"),      QStringLiteral("video/quicktime"), QStringLiteral("video/x-msvideo"),
                QStringLiteral("audio/x-mpegurl"), QStringLiteral("audio/x-scpls")};
    }

public slots:
    // Runs inside the D-Bus call itself, unlike Quit, which is queued.
    void Raise() { service->parts.raise(); }
    // After the reply has gone.
    void Quit() { QMetaObject::invokeMethod(service, service->parts.quit, Qt::QueuedConnection); }

private:
    MprisService *service;
};

// The player interface: the transport, position, volume and what plays.
class PlayerAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoAnywhere)
    Q_PROPERTY(bool CanGoPrevious READ canGoAnywhere)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    // The player and the sequencer are held by reference, so they must outlive the service and its
    // adaptors.
    explicit PlayerAdaptor(MprisService *service)
        : QDBusAbstractAdaptor(service)
        , service(service)
        , player(service->parts.player)
        , sequencer(service->parts.sequencer)
    {
        // The service's seeked signal is relayed as this adaptor's D-Bus Seeked signal.
        connect(service, &MprisService::seeked, this, &PlayerAdaptor::Seeked);
    }

    QString playbackStatus() const { return service->playbackStatus(); }
    double rate() const { return player.speed(); }
    // The bounds widen to take in the current speed, so the reported Rate never falls outside
    // MinimumRate..MaximumRate, even when the speed was set beyond the menu's range.
    double minimumRate() const { return std::min(MprisService::LeastRate, player.speed()); }
    double maximumRate() const { return std::max(MprisService::GreatestRate, player.speed()); }
    void setRate(double rate)
    {
        // NaN and infinities are ignored rather than clamped.
        if (!std::isfinite(rate))
            return;
        // 0 is not a rate, but a pause (as MPRIS asks); others within the menu's range.
        if (rate <= 0) {
            Pause();
            return;
        }
        // Any rate above GreatestRate is set as GreatestRate; no error goes back to the caller.
        player.setSpeed(std::clamp(rate, MprisService::LeastRate, MprisService::GreatestRate));
    }
    QString loopStatus() const { return MprisService::loopStatusOf(sequencer.mode()); }
    // A string other than Track, None or Playlist leaves the mode as it is.
    void setLoopStatus(const QString &status) { sequencer.setMode(MprisService::withLoopStatus(sequencer.mode(), status)); }
    bool shuffle() const { return MprisService::shuffleOf(sequencer.mode()); }
    void setShuffle(bool on) { sequencer.setMode(MprisService::withShuffle(sequencer.mode(), on)); }
    QVariantMap metadata() const { return service->metadata(); }
    // The player's 0..100 is MPRIS's 0..1.
    double volume() const { return player.volume() / 100.0; }
    // For example, 0.35 sets 35 and 1.7 sets 100.
    void setVolume(double volume) { player.setVolume(std::clamp(volume, 0.0, 1.0) * 100.0); }
    qlonglong position() const { return service->positionMicroseconds(); }
    bool canGoAnywhere() const { return service->canGoAnywhere(); }
    // True with a stopped player as long as the playlist has rows, because Play and PlayPause then
    // start the sequencer.
    bool canPlay() const { return service->canGoAnywhere() || player.isActive(); }
    bool canPause() const { return player.isActive(); }
    // trackSeconds() stays 0 until mediaLoaded, so seeking is refused while the player still
    // reports the previous file's length.
    bool canSeek() const { return player.isActive() && service->trackSeconds() > 0; }
    bool canControl() const { return true; }

public slots:
    void Next() { sequencer.next(); }
    void Previous() { sequencer.previous(); }
    void Pause()
    {
        if (player.isActive())
            player.setPaused(true);
    }
    void PlayPause()
    {
        // When stopped, PlayPause starts playback rather than doing nothing.
        if (player.isActive())
            player.setPaused(!player.isPaused());
        else
            sequencer.start();
    }
    void Stop()
    {
        // A stopped player ignores Stop, so the sequencer is not stopped a second time.
        if (player.isActive())
            sequencer.stop();
    }
    void Play()
    {
        if (player.isActive())
            player.setPaused(false);
        else
            sequencer.start();
    }
    void Seek(qlonglong offset)
    {
        // The offset is relative and in microseconds. At 10 s in a 200 s track, -15000000 lands at
        // 0 and +300000000 lands at 200. Seeked reports the clamped target at once, not whatever
        // the player reports while it gets there.
        if (!canSeek())
            return;
        // To a point in the track: an offset of any size lands at its start or its end.
        const double target = withinTrack(player.position() + double(offset) / 1e6, player.duration());
        player.setPosition(target);
        emit Seeked(toMicroseconds(target));
    }
    // The track must match the trackid that metadata() gives now, and the position must lie from 0
    // to the length. In a 200 s track, 250000000 is refused rather than clamped.
    void SetPosition(const QDBusObjectPath &track, qlonglong position)
    {
        // Only for the track playing now, and within it.
        if (!canSeek() || track.path() != service->metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path()
            || position < 0 || position > toMicroseconds(player.duration()))
            return;
        player.setPosition(double(position) / 1e6);
        emit Seeked(position);
    }
    // Present only to satisfy the interface; the call does nothing.
    void OpenUri(const QString &) {} // CanOpenUri is not offered

signals:
    void Seeked(qlonglong Position);

private:
    MprisService *service;
    Player &player;
    PlaybackSequencer &sequencer;
};

} // namespace

// Returns nullptr on every failure, with nothing left registered; on success the service is a
// QObject child of `owner`.
MprisService *MprisService::start(const Parts &parts, QObject *owner)
{
    // Checked before QDBusConnection::sessionBus() is touched; with no bus configured, the service
    // is never built.
    if (!XdgFolders::sessionBusConfigured()) {
        qCInfo(lcMpris) << "no session bus: media keys and the desktop's media controls are off";
        return nullptr;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(lcMpris) << "cannot reach the session bus:" << bus.lastError().message();
        return nullptr;
    }
    auto *service = new MprisService(parts, owner);
    // The object path is registered before the name, so a client that reacts to the name appearing
    // finds the object already there.
    if (!bus.registerObject(QString::fromLatin1(ObjectPath), service, QDBusConnection::ExportAdaptors)) {
        qCWarning(lcMpris) << "cannot register" << ObjectPath << bus.lastError().message();
        delete service;
        return nullptr;
    }
    // A second Tavrin (another playlist folder) takes a name of its own, as MPRIS asks.
    QString name = QString::fromLatin1(ServiceName);
    if (!bus.registerService(name)) {
        // For example, a process with pid 4321 asks for ServiceName followed by ".instance4321".
        name += QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid());
        if (!bus.registerService(name)) {
            qCWarning(lcMpris) << "cannot take a bus name:" << bus.lastError().message();
            // Undoes the object registration so that the deleted service is not left exported.
            bus.unregisterObject(QString::fromLatin1(ObjectPath));
            delete service;
            return nullptr;
        }
    }
    qCInfo(lcMpris) << "on the session bus as" << name;
    // Set only here: flushChanges() drops any changes queued by the constructor before this point.
    service->onBus = true;
    return service;
}

MprisService::MprisService(const Parts &parts, QObject *owner)
    : QObject(owner)
    , parts(parts)
{
    // Created first, so property reads and the Seeked relay exist before any change signal can
    // reach propertyChanged().
    new RootAdaptor(this);
    new PlayerAdaptor(this);

    Player *player = &parts.player;
    // These four properties depend on whether the player is active or paused.
    const auto status = [this] {
        propertyChanged(PlayerInterface, QStringLiteral("PlaybackStatus"));
        propertyChanged(PlayerInterface, QStringLiteral("CanPause"));
        propertyChanged(PlayerInterface, QStringLiteral("CanPlay"));
        propertyChanged(PlayerInterface, QStringLiteral("CanSeek"));
    };
    // A change of active state alters the status and CanPause, CanPlay and CanSeek together.
    connect(player, &Player::activeChanged, this, status);
    connect(player, &Player::pausedChanged, this, status);
    connect(player, &Player::volumeChanged, this, [this] { propertyChanged(PlayerInterface, QStringLiteral("Volume")); });
    connect(player, &Player::speedChanged, this, [this] {
        propertyChanged(PlayerInterface, QStringLiteral("Rate"));
        propertyChanged(PlayerInterface, QStringLiteral("MinimumRate"));
        propertyChanged(PlayerInterface, QStringLiteral("MaximumRate"));
    });
    connect(&parts.sequencer, &PlaybackSequencer::modeChanged, this, [this] {
        propertyChanged(PlayerInterface, QStringLiteral("LoopStatus"));
        propertyChanged(PlayerInterface, QStringLiteral("Shuffle"));
    });
    // A new length or title changes Metadata; CanSeek also needs a known length.
    const auto track = [this] {
        propertyChanged(PlayerInterface, QStringLiteral("Metadata"));
        propertyChanged(PlayerInterface, QStringLiteral("CanSeek"));
    };
    connect(player, &Player::durationChanged, this, track);
    connect(player, &Player::mediaTitleChanged, this, track);
    // What it reported while the file opened (the length, perhaps) is now this track's.
    connect(player, &Player::mediaLoaded, this, [this, track] {
        trackLoaded = true;
        track();
    });

    PlaylistModel *model = &parts.model;
    // CanGoNext, CanGoPrevious and CanPlay all rest on whether the playlist has rows.
    const auto entries = [this] {
        propertyChanged(PlayerInterface, QStringLiteral("CanGoNext"));
        propertyChanged(PlayerInterface, QStringLiteral("CanGoPrevious"));
        propertyChanged(PlayerInterface, QStringLiteral("CanPlay"));
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, entries);
    connect(model, &QAbstractItemModel::rowsRemoved, this, entries);
    connect(model, &QAbstractItemModel::layoutChanged, this, entries);
    connect(model, &QAbstractItemModel::modelReset, this, entries);
    watchMediaTags();

    // An entry may play already (`tavrin FILE` starts it before the service is up).
    // Nothing played before it, so whatever the player reports is its own.
    if (parts.model.playingRow() >= 0) {
        // trackStarted() clears trackLoaded, so it is set again on the next line.
        trackStarted(parts.model.entry(parts.model.playingRow()));
        trackLoaded = true;
    }
}

void MprisService::trackStarted(const QString &startedEntry)
{
    entry = startedEntry;
    // Replaying the same entry still gets a new trackid, so clients see a new track.
    ++trackNumber;
    // The player still reports the previous file's title and length until it has opened
    // this one (a moment, or never when it fails): the track is meanwhile the file's
    // name without a length, as for a file that has no title tag, rather than the old
    // song's title under the new track.
    trackLoaded = false;
    propertyChanged(PlayerInterface, QStringLiteral("Metadata"));
    propertyChanged(PlayerInterface, QStringLiteral("CanSeek"));
}

QString MprisService::playbackStatus() const
{
    const Player &player = parts.player;
    if (!player.isActive())
        return QStringLiteral("Stopped");
    return player.isPaused() ? QStringLiteral("Paused") : QStringLiteral("Playing");
}

QVariantMap MprisService::metadata() const
{
    // Until any track has started, only the NoTrack trackid is reported.
    if (trackNumber == 0)
        return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath("/org/mpris/MediaPlayer2/TrackList/NoTrack"))}};

    const Player *player = &parts.player;
    QVariantMap map;
    map.insert(QStringLiteral("mpris:trackid"),
               QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/tavrin/track/%1").arg(trackNumber))));
    // The entry as the player reads it: a local path (relative to the current folder)
    // or a URL.
    const SourceDecision decision = decideSource(entry, PathBytes::currentDirectory());
    // An empty URL leaves xesam:url out entirely.
    const QString url = sourceUrl(decision);
    if (!url.isEmpty())
        map.insert(QStringLiteral("xesam:url"), url);
    QString name = entry;
    // A local file shows its file name and a URL shows the last part of its path; any other entry
    // shows as it stands.
    if (decision.kind == SourceDecision::Kind::LocalFile) {
        name = QFileInfo(decision.target).fileName();
    } else if (decision.kind == SourceDecision::Kind::Url) {
        const QString file = QUrl(decision.target).fileName();
        if (!file.isEmpty())
            name = file;
    }
    // Before mediaLoaded, the player's title belongs to the previous file and is ignored.
    const QString title = trackLoaded ? player->mediaTitle() : QString();
    map.insert(QStringLiteral("xesam:title"), title.isEmpty() ? name : title);
    // mpris:length appears only with a loaded track whose length is above 0.
    if (trackSeconds() > 0)
        map.insert(QStringLiteral("mpris:length"), toMicroseconds(trackSeconds()));
    insertMediaTags(map);
    return map;
}

int MprisService::trackRow() const
{
    const int row = parts.model.playingRow();
    // -1 when nothing plays or the playing row holds another entry than the one started, so tags
    // never come from a different file.
    return row >= 0 && parts.model.entry(row) == entry ? row : -1;
}

void MprisService::insertMediaTags(QVariantMap &map) const
{
    // What the media reader found in the file of the entry that plays: known from the
    // moment it starts, whatever the player has opened yet.
    const int row = trackRow();
    if (row < 0)
        return;
    const QModelIndex index = parts.model.index(row);
    if (const QString artist = index.data(PlaylistModel::ArtistRole).toString(); !artist.isEmpty())
        map.insert(QStringLiteral("xesam:artist"), QStringList{artist});
    if (const QString album = index.data(PlaylistModel::AlbumRole).toString(); !album.isEmpty())
        map.insert(QStringLiteral("xesam:album"), album);
    if (const int number = index.data(PlaylistModel::TrackNumberRole).toInt(); number > 0)
        map.insert(QStringLiteral("xesam:trackNumber"), number);
    if (const QString cover = index.data(PlaylistModel::CoverFileRole).toString(); !cover.isEmpty())
        map.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(cover).toString(QUrl::FullyEncoded));
}

void MprisService::watchMediaTags()
{
    // The tags or the cover of the entry that plays became known.
    connect(&parts.model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &first, const QModelIndex &last, const QList<int> &roles) {
                const int row = trackRow();
                // A row of -1 is always below first.row(), so it returns here too.
                if (row < first.row() || row > last.row())
                    return;
                // Only these roles feed insertMediaTags(); other changes to the playing row are
                // ignored.
                static const QList<int> tagRoles = {PlaylistModel::ArtistRole, PlaylistModel::AlbumRole,
                                                    PlaylistModel::TrackNumberRole, PlaylistModel::CoverFileRole};
                // An empty role list means every role may have changed.
                if (roles.isEmpty()
                    || std::any_of(roles.cbegin(), roles.cend(), [](int role) { return tagRoles.contains(role); }))
                    propertyChanged(PlayerInterface, QStringLiteral("Metadata"));
            });
}

double MprisService::trackSeconds() const
{
    return trackLoaded ? parts.player.duration() : 0;
}

qint64 MprisService::positionMicroseconds() const
{
    const Player &player = parts.player;
    // Reports 0 when stopped, and never a seek target outside the track.
    return player.isActive() ? toMicroseconds(withinTrack(player.position(), player.duration())) : 0;
}

QString MprisService::loopStatusOf(PlayMode mode)
{
    // Shuffle is reported as Playlist because the Shuffle property already carries it.
    switch (mode) {
    case PlayMode::InOrder:
    case PlayMode::Shuffle:
        return QStringLiteral("Playlist");
    case PlayMode::RepeatOne:
        return QStringLiteral("Track");
    case PlayMode::StopAfter:
        return QStringLiteral("None");
    }
    // Reached only for a value outside the enum's listed members.
    return QStringLiteral("Playlist");
}

bool MprisService::shuffleOf(PlayMode mode)
{
    return mode == PlayMode::Shuffle;
}

// Loop status and shuffle share one PlayMode. Track or None therefore replaces Shuffle, while
// Playlist keeps Shuffle and turns anything else into InOrder; for example, RepeatOne with
// "Playlist" gives InOrder.
PlayMode MprisService::withLoopStatus(PlayMode mode, const QString &status)
{
    if (status == QLatin1String("Track"))
        return PlayMode::RepeatOne;
    if (status == QLatin1String("None"))
        return PlayMode::StopAfter;
    if (status == QLatin1String("Playlist"))
        return mode == PlayMode::Shuffle ? PlayMode::Shuffle : PlayMode::InOrder;
    return mode;
}

// Turning shuffle off leaves RepeatOne or StopAfter as they are; only Shuffle falls back to
// InOrder.
PlayMode MprisService::withShuffle(PlayMode mode, bool shuffle)
{
    if (shuffle)
        return PlayMode::Shuffle;
    return mode == PlayMode::Shuffle ? PlayMode::InOrder : mode;
}

bool MprisService::canGoAnywhere() const
{
    return parts.model.rowCount() > 0;
}

void MprisService::propertyChanged(const QString &interface, const QString &name)
{
    // Only the first change in a turn schedules the flush; later names join the same pending set,
    // and repeated names collapse into one.
    if (pending.isEmpty())
        QTimer::singleShot(0, this, &MprisService::flushChanges);
    pending[interface].insert(name);
}

void MprisService::flushChanges()
{
    // Before start() has registered the service, changes are discarded rather than sent.
    if (!onBus) {
        pending.clear();
        return;
    }
    // Emptied before sending, so a change made during the send starts a new round.
    const auto changes = std::exchange(pending, {});
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const QObject *adaptor = nullptr;
        // The adaptor is matched by its "D-Bus Interface" class info; if two children declare the
        // same interface, the last one wins.
        for (const QObject *child : children()) {
            const QMetaObject *meta = child->metaObject();
            const int info = meta->indexOfClassInfo("D-Bus Interface");
            if (info >= 0 && QLatin1String(meta->classInfo(info).value()) == it.key())
                adaptor = child;
        }
        if (!adaptor)
            continue;
        QVariantMap values;
        for (const QString &name : it.value())
            values.insert(name, adaptor->property(name.toLatin1().constData()));
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(ObjectPath),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        // The invalidated list stays empty because every changed value is sent inline.
        signal << it.key() << values << QStringList();
        QDBusConnection::sessionBus().send(signal);
    }
}

#include "mprisservice.moc"
