// The player component realised with libmpv. libmpv is not loaded before the first
// source plays: until then the area is a dark widget. It is then loaded, and its core
// started, on a thread of its own while the window carries on; mpv's events are handled
// on the GUI thread. The video is drawn through mpv's render API, by one of two paths
// chosen as the core starts: its software renderer (MpvVideo: into X11 shared memory or
// an image, on X11 and Wayland alike, no GPU needed), or OpenGL (GlVideo) where the
// machine has a real GPU or TAVRIN_VIDEO=opengl asks for it.
#pragma once

#include "entrybook.h"
#include "player.h"
#include "sourcepolicy.h"

#include <QByteArray>
#include <QList>
#include <QPointer>

#include <initializer_list>
#include <memory>
#include <thread>
#include <utility>

class PlayerArea;
struct MpvLibrary;
struct mpv_handle;
struct mpv_render_context;
struct mpv_event_end_file;
struct mpv_event_property;
struct mpv_node;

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
    // does. libmpv itself is loaded, and its options applied, at the first play(), off
    // the GUI thread: setSource() and play() called meanwhile take effect in order once
    // the core is up. A failure there shows in the player area with the source.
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
    void playFrom(double seconds) override;
    void setUpcoming(const QString &source) override;
    void setPaused(bool paused) override;
    void stop() override;
    void seek(double offset) override;
    void setPosition(double seconds) override;
    void setVolume(double volume) override;
    void setMuted(bool muted) override;
    void setSpeed(double speed) override;
    void setTrack(Track::Kind kind, qint64 id) override;
    void showMessage(const QString &text) override;

signals:
    // The message shown over the area has changed (empty: none shown), such as why the
    // source cannot play.
    void messageChanged(const QString &text);

private:
    MpvPlayer(const Options &options, const QByteArray &library);

    // Loads libmpv and starts its core on a thread of its own (the starter), unless
    // that is done or under way: loading the ~230 libraries and starting the core take
    // long enough to freeze the window. coreStarted() follows on the GUI thread.
    void startCore();
    void coreStarted();
    // How the video is drawn, chosen when the core starts (see chooseVideo).
    enum class VideoPath { Software, OpenGl };
    struct Core
    {
        const MpvLibrary *lib = nullptr;
        mpv_handle *handle = nullptr; // null when it could not be started
        mpv_render_context *render = nullptr; // software: null without video
        QString error;
        VideoPath video = VideoPath::Software;
        QByteArray renderer; // the OpenGL renderer found, or why none was looked for
        bool ok() const { return error.isEmpty(); }
    };
    // Runs on the starter: reads nothing of the player but the constant options.
    // `gpu`: whether the machine has one to decode on.
    static Core createCore(const MpvLibrary *lib, Options options, VideoPath video, bool gpu);
    // Sends one command without waiting for the core (the transport, the area's keys
    // and mouse, loadfile and stop): a busy core never stalls the window. The reply is
    // drained with the other events; with a request id (not 0) it goes to
    // onCommandReply.
    void commandAsync(std::initializer_list<const char *> words, quint64 request = 0);
    void onCommandReply(quint64 request, int error, const mpv_node &result);
    void drainEvents();
    void onEndFile(const mpv_event_end_file &end);
    void load();
    // The play road's stop and loadfile wait for the event loop's next turn and go
    // together: a burst of sources (a thousand MPRIS Next calls, a held key) sends mpv
    // the last one, not a stop and a loadfile each, whose events would fill mpv's event
    // queue ("event queue full") and fail the entry that should play.
    void queuePlayRoad();
    void sendPlayRoad();
    void onLoadHook(quint64 hookId);
    void onPropertyChange(const mpv_event_property &property);
    void handAhead();
    // Moves mpv's messages and subtitles clear of what covers the area's edges.
    void keepClearOfCovers();
    void stopWithMessage(const QString &reason);
    void showFailure(int mpvError);

    const Options options;     // the whole configuration of the core
    const QByteArray library;  // file name handed to dlopen
    const MpvLibrary *lib = nullptr; // once loaded
    mpv_handle *mpv = nullptr;       // once started
    std::thread starter; // joinable from startCore() until coreStarted() or the destructor
    Core started;        // written by the starter; read on the GUI thread after joining it
    bool playWanted = false; // play() came while the core was starting
    double startAt = 0;      // where the next file of the source starts (playFrom)
    QPointer<PlayerArea> area; // adopted by the main window, which may delete it first
    QString source;           // the entry text, as set
    QString message;          // as last announced
    SourceDecision decision;
    // Which of mpv's entries are the current source's, and the one handed ahead.
    EntryBook entries;
    quint64 unsentLoad = 0;  // the loadfile's request while it waits for sendPlayRoad
    bool stopWanted = false; // a new source: sendPlayRoad stops what plays first
    bool playRoadQueued = false;
    QByteArray osdMargin, subPosition; // as last set (empty: mpv's own)
};
