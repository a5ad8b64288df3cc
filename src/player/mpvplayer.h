// The player component realised with libmpv: its software render API draws each frame
// into memory and a plain widget paints it, so that it works on X11 and Wayland alike
// with no OpenGL. libmpv is not loaded before the first source plays: until then the
// area is a dark widget.
#pragma once

#include "player.h"
#include "sourcepolicy.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <memory>
#include <utility>

class PlayerArea;
struct MpvLibrary;
struct mpv_handle;
struct mpv_event_end_file;
struct mpv_event_property;

class MpvPlayer : public Player
{
    Q_OBJECT
public:
    // mpv options (name, value) applied after the component's own, before start-up.
    using Options = QList<std::pair<QByteArray, QByteArray>>;

    // The library loaded at the first play: the one the package depends on (libmpv2),
    // the client API's major version 2.
    static constexpr char DefaultLibrary[] = "libmpv.so.2";

    struct Created
    {
        std::unique_ptr<MpvPlayer> player; // null when it could not be created
        QString error; // why, in Chinese, for the user; empty when it was created
        bool ok() const { return error.isEmpty(); }
    };

    // Checks what libmpv would refuse later (the numeric locale) and fails when that
    // does. libmpv itself is loaded, and its options applied, at the first play(); a
    // failure there shows in the player area with the source.
    static Created create(const Options &extraOptions = {}, const QByteArray &library = DefaultLibrary);
    // Deleting the player shuts mpv's core down, waiting at most about two seconds: a
    // core stuck in a read that cannot be cancelled is left running.
    ~MpvPlayer() override;

    // Whether a core was left running by a deleted player: the program must then end
    // without the normal exit, which would wait for it.
    static bool coreLeftBehind();

    QWidget *widget() override;
    void setSource(const QString &source) override;
    void play() override;

signals:
    // A file of the current source has been opened and starts playing (an expanded
    // playlist raises it once per file).
    void mediaLoaded();
    // The message shown over the area has changed (empty: none shown), such as why the
    // source cannot play.
    void messageChanged(const QString &text);

private:
    MpvPlayer(const Options &options, const QByteArray &library);

    // Loads libmpv and starts its core, once; false (with the reason shown) on failure.
    bool startCore();
    struct Core
    {
        mpv_handle *handle = nullptr; // null when it could not be started
        QString error;
        bool ok() const { return error.isEmpty(); }
    };
    Core createCore() const;
    void drainEvents();
    void onEndFile(const mpv_event_end_file &end);
    void onLoadHook(quint64 hookId);
    void onPropertyChange(const mpv_event_property &property);
    void stopWithMessage(const QString &reason);
    void showFailure(int mpvError);
    void showMessage(const QString &text);

    const Options options;     // the whole configuration of the core
    const QByteArray library;  // file name handed to dlopen
    const MpvLibrary *lib = nullptr; // once loaded
    mpv_handle *mpv = nullptr;       // once started
    QPointer<PlayerArea> area; // adopted by the main window, which may delete it first
    QString source;           // the entry text, as set
    QString message;          // as last announced
    SourceDecision decision;
    // Playlist entries of mpv that still belong to the current source: the one that
    // loadfile made, or the entries an expanded playlist file put in its place.
    QSet<qint64> pendingEntries;
    qint64 startedEntry = 0; // the entry of the last START_FILE
    // For the pending entries that an expanded playlist put there: the playlist files
    // they came from, outermost first. A file among its own ancestors is a loop.
    QHash<qint64, QStringList> playlistChain;
    // For pending entries: the file mpv opened for it (in sameFileKey's spelling).
    QHash<qint64, QString> openedFile;
};
