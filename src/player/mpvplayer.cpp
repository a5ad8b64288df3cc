// Every libmpv call of the program lives in this file and the two video paths,
// mpvvideo.cpp and glvideo.cpp; the functions come from MpvLibrary, which loads libmpv
// at the first play. The player area and its
// controls reach the core only through this player.
#include "mpvplayer.h"

#include "controlbar.h"
#include "elidedtext.h"
#include "glvideo.h"
#include "gpuprobe.h"
#include "mpvinput.h"
#include "mpvlibrary.h"
#include "mpvvideo.h"
#include "pathbytes.h"
#include "playerarea.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <future>
#include <iterator>
#include <memory>
#include <thread>
#include <utility>
#include <dlfcn.h>
#include <unistd.h>

// mpv's own warnings arrive at info level: shown with QT_LOGGING_RULES="tavrin.player.info=true".
Q_LOGGING_CATEGORY(lcPlayer, "tavrin.player", QtWarningMsg)

namespace {

// The entry as the message names it: a path or URL of any sane length in full; a
// longer one with its middle left out, so that laying out the message stays cheap.
QString shownSource(const QString &source)
{
    return elidedText(source, 400);
}

// How long the end of the program waits for mpv's core to shut down.
constexpr std::chrono::seconds CoreShutdownWait(2);

std::atomic<bool> coreAbandoned{false};

// The file an expanded playlist names, in one spelling per file where it can be found.
QString sameFileKey(const QString &name)
{
    if (name.contains(QStringLiteral("://")))
        return name;
    const QString canonical = QFileInfo(name).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(name) : canonical;
}

} // namespace

namespace {

struct ObservedProperty
{
    const char *name;
    mpv_format format;
};
constexpr ObservedProperty ObservedProperties[] = {
    {"idle-active", MPV_FORMAT_FLAG},
    {"pause", MPV_FORMAT_FLAG},
    {"time-pos", MPV_FORMAT_DOUBLE},
    {"duration", MPV_FORMAT_DOUBLE},
    {"volume", MPV_FORMAT_DOUBLE},
    {"mute", MPV_FORMAT_FLAG},
    {"media-title", MPV_FORMAT_STRING},
    {"speed", MPV_FORMAT_DOUBLE},
    {"track-list", MPV_FORMAT_NODE},
};

// More tracks than anyone picks from a menu: a file that claims thousands gets the
// first of them listed.
constexpr int MostTracksListed = 100;

// The node's value under `key` in a map node, or null.
const mpv_node *member(const mpv_node &map, const char *key)
{
    if (map.format != MPV_FORMAT_NODE_MAP || !map.u.list)
        return nullptr;
    for (int i = 0; i < map.u.list->num; ++i) {
        if (qstrcmp(map.u.list->keys[i], key) == 0)
            return &map.u.list->values[i];
    }
    return nullptr;
}

QString memberText(const mpv_node &map, const char *key)
{
    const mpv_node *value = member(map, key);
    return value && value->format == MPV_FORMAT_STRING && value->u.string ? QString::fromUtf8(value->u.string)
                                                                          : QString();
}

bool memberFlag(const mpv_node &map, const char *key)
{
    const mpv_node *value = member(map, key);
    return value && value->format == MPV_FORMAT_FLAG && value->u.flag != 0;
}

// The audio and subtitle tracks of mpv's track-list (an array of maps: id, type, lang,
// title, external, selected ...). Whatever does not have that shape is left out.
QList<Track> tracksFromNode(const mpv_node &list)
{
    QList<Track> tracks;
    if (list.format != MPV_FORMAT_NODE_ARRAY || !list.u.list)
        return tracks;
    for (int i = 0; i < list.u.list->num && tracks.size() < MostTracksListed; ++i) {
        const mpv_node &entry = list.u.list->values[i];
        const mpv_node *id = member(entry, "id");
        const QString type = memberText(entry, "type");
        if (!id || id->format != MPV_FORMAT_INT64 || id->u.int64 <= 0)
            continue;
        Track track;
        if (type == u"audio")
            track.kind = Track::Kind::Audio;
        else if (type == u"sub")
            track.kind = Track::Kind::Subtitle;
        else
            continue;
        track.id = id->u.int64;
        track.language = memberText(entry, "lang");
        track.title = memberText(entry, "title");
        track.external = memberFlag(entry, "external");
        track.selected = memberFlag(entry, "selected");
        tracks.append(track);
    }
    return tracks;
}

// Whether mpv's track-list has a picture that plays: a selected video track that is not
// a cover image.
bool playsPicture(const mpv_node &list)
{
    if (list.format != MPV_FORMAT_NODE_ARRAY || !list.u.list)
        return false;
    for (int i = 0; i < list.u.list->num; ++i) {
        const mpv_node &entry = list.u.list->values[i];
        if (memberText(entry, "type") == u"video" && memberFlag(entry, "selected") && !memberFlag(entry, "albumart"))
            return true;
    }
    return false;
}

// mpv's margin above its messages when nothing covers the area (its default), in its
// scaled pixels: 720 of them to the area's height.
constexpr int OwnMargin = 22;

// The "playlist_entry_id" of loadfile's result (a map), or 0.
qint64 playlistEntryId(const mpv_node &result)
{
    const mpv_node *id = member(result, "playlist_entry_id");
    return id && id->format == MPV_FORMAT_INT64 ? id->u.int64 : 0;
}

// The font of the on-screen messages (Chinese, see mpvBindings) and of plain-text
// subtitles. mpv asks for "sans-serif", which libass takes from fontconfig glyph by
// glyph: a Latin font first, then for each character it lacks whichever font fontconfig
// ranks first, so that one message can mix a Japanese font's 静 with a Chinese font's
// 关. A Chinese family draws the whole message; without one installed, the fallback
// stays as it is.
MpvPlayer::Options chineseTextOptions()
{
    const QStringList installed = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    for (const char *family : {"Noto Sans CJK SC", "Source Han Sans SC", "WenQuanYi Micro Hei", "WenQuanYi Zen Hei",
                               "Droid Sans Fallback"}) {
        if (installed.contains(QLatin1String(family)))
            return {{"osd-font", family}, {"sub-font", family}};
    }
    return {};
}

// Which audio outputs mpv may try. Its first choice, PipeWire, prints "can't load config
// client.conf" to the terminal at every play on a machine without PipeWire, before mpv
// goes on to the next: PipeWire is offered only where its server's socket is there
// (where PipeWire itself looks for it), and otherwise the outputs that follow it in
// mpv's own order. No output at all still plays, silently (audio-fallback-to-null).
MpvPlayer::Options audioOutputOptions()
{
    QString remote = qEnvironmentVariable("PIPEWIRE_REMOTE", QStringLiteral("pipewire-0"));
    if (!remote.startsWith(u'/')) {
        QString folder = qEnvironmentVariable("PIPEWIRE_RUNTIME_DIR");
        if (folder.isEmpty())
            folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (folder.isEmpty())
            return {{"ao", "pulse,alsa,jack"}};
        remote = folder + u'/' + remote;
    }
    if (QFileInfo::exists(remote))
        return {};
    return {{"ao", "pulse,alsa,jack"}};
}

// ALSA's library tells the terminal of every output it cannot open (a machine with no
// sound card: eight lines at each play, while mpv goes on to the next output). Its
// messages go to this program's log instead. Called on mpv's audio thread.
__attribute__((format(printf, 5, 6))) void alsaMessage(const char *file, int line, const char *function, int error,
                                                         const char *format, ...)
{
    Q_UNUSED(file);
    Q_UNUSED(line);
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    qCInfo(lcPlayer, "alsa %s: %s (%d)", function ? function : "?", text, error);
}

// Sends ALSA's messages to the log, once libmpv (which links ALSA's library) is loaded.
void logAlsaMessages()
{
    // Only a library already there: nothing is loaded for this.
    void *alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!alsa)
        return;
    using Handler = void (*)(const char *, int, const char *, int, const char *, ...);
    if (auto setHandler = reinterpret_cast<int (*)(Handler)>(::dlsym(alsa, "snd_lib_error_set_handler")))
        setHandler(alsaMessage);
}

// Qt's raster engine splits a large fill over the global thread pool, starting the
// pool's threads on first need and letting them end after 30 s idle. Starting a thread
// waits for the dynamic loader's lock, which libmpv's load (and later a decoder's driver)
// holds for up to a few hundred milliseconds: a paint then, such as the list's new
// scroll bar at the first play, would stall the window for as long. So the pool's
// threads start before libmpv loads, and stay.
void startPaintThreads()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    const int count = pool->maxThreadCount();
    // Each task holds its thread until all have started, so the pool cannot hand two
    // of them to one thread. Shared, as a task may still be leaving release() when
    // this function returns.
    const auto started = std::make_shared<QSemaphore>();
    const auto release = std::make_shared<QSemaphore>();
    for (int i = 0; i < count; ++i) {
        pool->start([started, release] {
            started->release();
            release->acquire();
        });
    }
    started->acquire(count);
    release->release(count);
}

} // namespace

MpvPlayer::Created MpvPlayer::create(const Options &extraOptions, const QByteArray &library)
{
    // mpv_create() refuses any other numeric locale (it parses and prints numbers with
    // the C library); failing now lets main() say so before the window is up, rather
    // than at the first play. These two names are the ones it accepts.
    const char *numeric = std::setlocale(LC_NUMERIC, nullptr);
    if (!numeric || (qstrcmp(numeric, "C") != 0 && qstrcmp(numeric, "C.UTF-8") != 0)) {
        return {nullptr, QStringLiteral("数字格式的区域设置须为 \"C\"，而现在是 \"%1\"，libmpv 无法在此设置下运行")
                             .arg(QString::fromLocal8Bit(numeric ? numeric : "?"))};
    }

    // No Lua and no configuration: libmpv looks up its built-in scripts (the on-screen
    // controller, stats, console, youtube-dl hook, auto profiles) relative to the
    // current directory first, and Lua its modules too, so a folder named "@osc.lua"
    // in the folder the program was started in would run as code. Nothing is loaded as
    // a script; the controls are the program's own (ControlBar), and this list (with the
    // font that startCore adds) is the whole configuration: no mpv.conf, input.conf or
    // scripts of the user's are read.
    const Options options = Options{
        {"config", "no"},
        {"load-scripts", "no"},
        {"osc", "no"},
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"ytdl", "no"},                   // also no youtube-dl process for every http URL
        // sub-auto is left at mpv's "exact": a subtitle file beside a local file, named
        // after it ("film.srt", "film.zh.srt" for "film.mkv"), loads with it.
        {"vo", "libmpv"},                 // render API; any other output opens its own window
        {"input-default-bindings", "yes"}, // space, arrows, m, 9/0, o ... as in mpv
        {"idle", "yes"},                  // stay alive between sources
        {"keep-open", "no"},              // otherwise the end of a file raises no END_FILE
        {"audio-fallback-to-null", "yes"}, // play on machines without a sound device
        // The audio output stays open from one file to the next that mpv goes on to by
        // itself (see handAhead), so that no silence comes between them; a file of
        // another format reopens it.
        {"gapless-audio", "weak"},
        // One output rate for every file: 48 kHz, the rate desktop sound servers mix at
        // by default (PipeWire's), so a file of another rate is resampled by mpv instead
        // of by the server, and an entry of another rate than the one before no longer
        // reopens the output (some 10-20 ms of silence). A change of channels still does.
        {"audio-samplerate", "48000"},
        // Half a second of sound held by the sound server instead of mpv's 100 ms: it asks
        // for more five times less often, so playing music wakes the program's audio
        // threads some 80 times a second instead of some 450. Pause, seek and stop still
        // act at once (the server's stream is corked or flushed); a change of volume or
        // speed reaches the ear after what the server holds.
        {"pulse-buffer", "500"},
        {"pipewire-buffer", "500"},
        // Decoding on the GPU where one works, the frames copied back for the software
        // renderer; without one, mpv decodes in software and says nothing.
        {"hwdec", "auto-copy-safe"},
        {"gpu-hwdec-interop", "no"},      // no GPU output: skip probing CUDA, VAAPI ... interop
        // By default mpv hands a frame over early and then makes the render call wait
        // up to 50 ms for its display time, which would hold the area's render thread
        // (and a resize's frame) for most of every frame; with no offset it hands the
        // frame over when it is due and the call only renders.
        {"video-timing-offset", "0"},
        // The sound is Tavrin's to the desktop's mixer, not "mpv": libmpv names the
        // PulseAudio client and the PipeWire node after this, and takes the same word as
        // their icon, so it is the name the icon theme, the desktop entry and the binary
        // share (a capital would find no icon). The mixer then keeps a volume of its own
        // for Tavrin. Under PipeWire libmpv gives the stream its role itself (Music, or
        // Movie when there is video); under PulseAudio it gives none, which keeps the
        // volume Tavrin's alone (a role would share one volume with every program of
        // that role). The stream's own name is the media's title.
        {"audio-client-name", "tavrin"},
        {"title", "${media-title} - Tavrin"},
    } + extraOptions;
    return {std::unique_ptr<MpvPlayer>(new MpvPlayer(options, library)), {}};
}

MpvPlayer::MpvPlayer(const Options &options, const QByteArray &library)
    : options(options)
    , library(library)
    , area(new PlayerArea)
{
    area->controls()->attach(*this);
    connect(area, &PlayerArea::coverChanged, this, &MpvPlayer::keepClearOfCovers);
}

bool MpvPlayer::coreLeftBehind()
{
    return coreAbandoned;
}

MpvPlayer::~MpvPlayer()
{
    // A core still starting (the window closed right after the first play): wait for
    // it and end it unused. Its call of coreStarted(), if already queued, dies with this.
    if (starter.joinable()) {
        starter.join();
        if (started.render)
            started.lib->render_context_free(started.render);
        if (started.handle)
            started.lib->terminate_destroy(started.handle);
    }
    if (!mpv) {
        delete area;
        return;
    }
    // Teardown order matters:
    // 1. No wakeup may reach this object once it is gone. mpv holds its lock while
    //    calling the callback, so after this returns none is running; calls already
    //    queued die with the object.
    lib->set_wakeup_callback(mpv, nullptr, nullptr);
    // 2. The render context must be freed before the handle is destroyed (mpv aborts
    //    otherwise): the video frees it when deleted, with the area. If the main window
    //    deleted the area first, that has happened.
    delete area;
    // 3. Only now the core. It waits for its threads, and one blocked in a read that
    //    cannot be cancelled (/proc/kmsg, say) never returns: the core is
    //    given a while on a thread of its own and then left behind, so that the
    //    program can still end (see coreLeftBehind()).
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([lib = lib, handle = mpv, done] {
        lib->terminate_destroy(handle);
        done->set_value();
    }).detach();
    if (finished.wait_for(CoreShutdownWait) != std::future_status::ready) {
        qCWarning(lcPlayer) << "mpv core did not shut down, left behind";
        coreAbandoned = true;
    }
}

QWidget *MpvPlayer::widget()
{
    return area;
}

MpvPlayer::Core MpvPlayer::createCore(const MpvLibrary *lib, Options options, VideoPath video, bool gpu)
{
    // The first setting of each option is the program's own: options given later still win.
    const auto setOwn = [&options](const QByteArray &name, const QByteArray &value) {
        const auto own = std::find_if(options.begin(), options.end(),
                                      [&](const auto &option) { return option.first == name; });
        if (own != options.end())
            own->second = value;
    };
    if (video == VideoPath::OpenGl) {
        // Decoded on the GPU and handed to OpenGL without a copy where the driver
        // allows it.
        setOwn("hwdec", GlVideo::hwdecOption());
        setOwn("gpu-hwdec-interop", "auto");
    } else if (!gpu) {
        // No GPU to decode on: asking VAAPI and VDPAU at every video only prints their
        // failures ("Failed to open VDPAU backend ...") to the terminal.
        setOwn("hwdec", "no");
    }
    mpv_handle *handle = lib->create();
    if (!handle)
        return {lib, nullptr, nullptr, QStringLiteral("无法初始化 libmpv（mpv_create 失败，数字格式的区域设置须为 \"C\"）"), video, {}};
    for (const auto &[name, value] : options) {
        const int err = lib->set_option_string(handle, name.constData(), value.constData());
        if (err < 0) {
            const QString error = QStringLiteral("无法设置 mpv 选项 %1=%2：%3")
                                      .arg(QString::fromUtf8(name), QString::fromUtf8(value),
                                           QString::fromUtf8(lib->error_string(err)));
            lib->terminate_destroy(handle);
            return {lib, nullptr, nullptr, error, video, {}};
        }
    }
    const int err = lib->initialize(handle);
    if (err < 0) {
        const QString error = QStringLiteral("无法启动 libmpv：%1").arg(QString::fromUtf8(lib->error_string(err)));
        lib->terminate_destroy(handle);
        return {lib, nullptr, nullptr, error, video, {}};
    }
    lib->request_log_messages(handle, "warn");
    // The program's bindings over mpv's defaults (see mpvBindings), enabled above them.
    const QByteArray bindings = mpvBindings();
    const char *define[] = {"define-section", "tavrin", bindings.constData(), "force", nullptr};
    const char *enable[] = {"enable-section", "tavrin", nullptr};
    lib->command(handle, define);
    lib->command(handle, enable);
    if (video == VideoPath::OpenGl)
        return {lib, handle, nullptr, {}, video, {}}; // its render context comes with GlVideo
    // Here too: creating it waits for the core as it comes up.
    return {lib, handle, MpvVideo::createRender(lib, handle), {}, video, {}};
}

void MpvPlayer::startCore()
{
    if (mpv || starter.joinable())
        return;
    // Asked here: the font database is the GUI thread's. The options given stay last.
    const Options startOptions = chineseTextOptions() + audioOutputOptions() + options;
    // OpenGL only on X11: its surface, input and teardown are tested there (on Mesa's
    // software OpenGL); elsewhere the software renderer draws. TAVRIN_VIDEO=opengl uses
    // it whatever the GPU, =software (or =image) never.
    const QByteArray forced = qgetenv("TAVRIN_VIDEO");
    const bool openGlPossible = QGuiApplication::platformName() == QLatin1String("xcb") && forced != "software"
                                && forced != "image";
    const bool openGlForced = openGlPossible && forced == "opengl";
    startPaintThreads();
    starter = std::thread([this, startOptions, openGlPossible, openGlForced] {
        // Looking for a GPU costs nothing without a DRM render node; with one, a
        // moment's EGL, here and not on the GUI thread.
        VideoPath video = VideoPath::Software;
        QByteArray renderer = openGlPossible ? QByteArray() : "TAVRIN_VIDEO, or not X11";
        if (openGlForced) {
            video = VideoPath::OpenGl;
            renderer = "TAVRIN_VIDEO=opengl";
        } else if (openGlPossible) {
            const GpuProbe gpu = probeGpu();
            video = gpu.hardware ? VideoPath::OpenGl : VideoPath::Software;
            renderer = gpu.renderer;
        }
        const MpvLibrary::Loaded loaded = MpvLibrary::load(library.constData());
        if (loaded.ok())
            logAlsaMessages();
        started = loaded.ok() ? createCore(loaded.library, startOptions, video, hasRenderNode())
                              : Core{loaded.library, nullptr, nullptr, loaded.error, video, {}};
        started.renderer = renderer;
        // The last thing it does: the destructor joins this thread before the object
        // goes, so `this` is alive here.
        QMetaObject::invokeMethod(this, &MpvPlayer::coreStarted, Qt::QueuedConnection);
    });
}

void MpvPlayer::coreStarted()
{
    starter.join(); // it has nothing left to do but return
    const Core core = std::exchange(started, Core());
    const bool playNow = std::exchange(playWanted, false);
    if (!core.handle) {
        // Tried again at the next play: the package may have been installed meanwhile.
        qCWarning(lcPlayer) << "cannot start libmpv:" << core.error;
        if (playNow)
            showMessage(QStringLiteral("无法播放：%1\n%2").arg(shownSource(source), core.error));
        return;
    }
    lib = core.lib;
    mpv = core.handle;

    // The transport state, reported as PROPERTY_CHANGE events (drained below). The
    // reply ids are the property's index here.
    for (int i = 0; i < int(std::size(ObservedProperties)); ++i)
        lib->observe_property(mpv, uint64_t(i), ObservedProperties[i].name, ObservedProperties[i].format);
    // A volume and mute asked for before the core ran (or kept from the last run).
    double volume = this->volume();
    lib->set_property(mpv, "volume", MPV_FORMAT_DOUBLE, &volume);
    int muted = isMuted() ? 1 : 0;
    lib->set_property(mpv, "mute", MPV_FORMAT_FLAG, &muted);

    // Every file mpv is about to open, the entries of an expanded playlist file too,
    // passes the same policy as an entry (see onLoadHook).
    lib->hook_add(mpv, 0, "on_load", 0);

    // Called from mpv's threads, any time: only queue a call; the GUI thread drains.
    lib->set_wakeup_callback(
        mpv,
        [](void *self) {
            QMetaObject::invokeMethod(static_cast<MpvPlayer *>(self), &MpvPlayer::drainEvents,
                                      Qt::QueuedConnection);
        },
        this);
    keepClearOfCovers();
    // Events queued before the callback was set wake nobody.
    QMetaObject::invokeMethod(this, &MpvPlayer::drainEvents, Qt::QueuedConnection);

    if (area) {
        MpvVideo *software = nullptr;
        QWidget *surface = nullptr;
        if (core.video == VideoPath::OpenGl) {
            QString error;
            area->prepareNativeVideo();
            if (GlVideo *gl = GlVideo::create(lib, mpv, area, &error)) {
                surface = gl->surface();
                qCInfo(lcPlayer) << "video: OpenGL, chosen for" << core.renderer;
            } else {
                // The software renderer instead; mpv then decodes in software too.
                qCWarning(lcPlayer) << "video: OpenGL failed, software instead:" << error;
                if (mpv_render_context *render = MpvVideo::createRender(lib, mpv))
                    software = new MpvVideo(lib, render, area);
            }
        } else if (core.render) {
            software = new MpvVideo(lib, core.render, area);
            qCInfo(lcPlayer) << "video: software," << (software->surface() ? "shared memory" : "painted")
                             << "- OpenGL:" << core.renderer;
        }
        area->attach([this](std::initializer_list<const char *> words) { commandAsync(words); }, software,
                     software ? software->surface() : surface);
    } else if (core.render) {
        lib->render_context_free(core.render); // the window deleted the area meanwhile
    }
    if (playNow)
        load(); // from where playFrom() asked, if it did
}

void MpvPlayer::setSource(const QString &newSource)
{
    source = newSource;
    decision = decideSource(newSource, PathBytes::currentDirectory());
    if (entries.setSource(newSource)) {
        // The source that was handed ahead follows the one that just ended: mpv is going
        // on to it by itself, and it becomes the current source as it stands.
        playWanted = false;
        showMessage({});
        return;
    }
    // Whatever played belongs to the previous source: its end is nobody's business, and
    // what was handed ahead goes with the "stop" below.
    playWanted = false; // a source set while the core starts replaces the one before
    startAt = 0;
    if (area)
        area->setControlsAvailable(false);
    if (mpv) {
        stopWanted = true;
        queuePlayRoad();
    }
    if (decision.kind == SourceDecision::Kind::Refused)
        showMessage(QStringLiteral("不支持的地址类型，拒绝播放：%1").arg(shownSource(source)));
    else
        showMessage({});
}

void MpvPlayer::play()
{
    startAt = 0;
    load();
}

void MpvPlayer::playFrom(double seconds)
{
    startAt = std::max(0.0, seconds);
    load();
}

void MpvPlayer::load()
{
    if (decision.kind == SourceDecision::Kind::Refused) {
        // Its message shows since setSource(); the failure is told from the event loop,
        // unless another source has been set by then.
        QMetaObject::invokeMethod(this, [this, refused = source] {
            if (decision.kind == SourceDecision::Kind::Refused && source == refused)
                emit sourceFailed();
        }, Qt::QueuedConnection);
        return;
    }
    if (decision.kind != SourceDecision::Kind::LocalFile
        && decision.kind != SourceDecision::Kind::Url)
        return;
    if (!mpv) {
        // Played once the core is up, unless another source is set first.
        playWanted = true;
        startCore();
        return;
    }
    commandAsync({"set", "pause", "no"});
    if (entries.inPlay()) {
        startAt = 0; // still playing (or paused): resumed where it is
        return;
    }

    showMessage({});
    unsentLoad = entries.startLoad();
    queuePlayRoad();
}

void MpvPlayer::queuePlayRoad()
{
    if (playRoadQueued)
        return;
    playRoadQueued = true;
    QMetaObject::invokeMethod(this, &MpvPlayer::sendPlayRoad, Qt::QueuedConnection);
}

void MpvPlayer::sendPlayRoad()
{
    playRoadQueued = false;
    if (!mpv)
        return;
    if (std::exchange(stopWanted, false))
        commandAsync({"stop"});
    // A loadfile given up before it was sent (a newer source, stop) is never sent.
    const quint64 request = std::exchange(unsentLoad, 0);
    if (!entries.isCurrentLoad(request))
        return;
    const QByteArray target = decision.kind == SourceDecision::Kind::LocalFile
        ? PathBytes::encode(decision.target) // a file name's own bytes, UTF-8 or not
        : decision.target.toUtf8();
    // The target is one element of the argument array: no quoting, no splitting,
    // nothing in it is read as a command or an option. Not waited for: the reply, with
    // the entry's id in mpv's playlist, comes before the entry starts (onCommandReply).
    commandAsync({"loadfile", target.constData(), "replace"}, request);
}

// mpv's reply to a command of ours sent with a request id: the loadfile of the current
// source, or of the one handed ahead. A reply to a request given up meanwhile (a new
// source, stop) is dropped.
void MpvPlayer::onCommandReply(quint64 request, int error, const mpv_node &result)
{
    if (request == 0)
        return;
    if (entries.reply({request, error, playlistEntryId(result)}) == EntryBook::ReplyMeaning::LoadFailed)
        showFailure(error);
}

void MpvPlayer::setUpcoming(const QString &next)
{
    entries.setUpcoming(next);
    handAhead();
}

// Puts the upcoming source into mpv's playlist behind the current one, once that one has
// started (appended while mpv is still replacing the old source, it upsets the start of
// the current one): at its end mpv goes on to it by itself, with the audio output still open,
// and the end of stream is then answered by adopting it (see setSource). Only behind a
// source of one file: the entries of an expanded playlist file fill mpv's playlist, and
// emptying it to change what follows would drop them.
//
//   mpv's playlist:  [current (pending)] [upcoming]
void MpvPlayer::handAhead()
{
    if (!mpv)
        return;
    const EntryBook::HandAhead step = entries.handAhead();
    if (step.clear)
        commandAsync({"playlist-clear"});
    if (step.source.isEmpty())
        return;
    const SourceDecision next = decideSource(step.source, PathBytes::currentDirectory());
    if (next.kind != SourceDecision::Kind::LocalFile && next.kind != SourceDecision::Kind::Url)
        return; // started the ordinary way, and refused there with its message
    const QByteArray target = next.kind == SourceDecision::Kind::LocalFile ? PathBytes::encode(next.target)
                                                                           : next.target.toUtf8();
    // One element of the argument array, as in play(): nothing in it is read as an option.
    // append-play: should the current file have ended already (a very short one), mpv
    // would sit idle after it with the entry appended; this starts it then, and the end
    // of stream on its way adopts it as it would otherwise.
    // Its entry's id comes with the reply (onCommandReply).
    commandAsync({"loadfile", target.constData(), "append-play"}, entries.handedAhead(step.source));
}

// mpv draws its messages at the top of the area and the subtitles at its bottom, where
// the window may cover it: a notice over the top, the controls over the bottom while
// they show. Both keep clear of what covers them, and come back when it goes. The
// subtitles move by their position (a share of the area's height): a change of their
// margin would reload them, and the line on the screen would vanish until the next one.
void MpvPlayer::keepClearOfCovers()
{
    if (!mpv || !area || area->height() <= 0)
        return;
    const double height = area->height();
    const QByteArray top = QByteArray::number(
        std::clamp(OwnMargin + int(std::lround(area->topCovered() * 720.0 / height)), 0, 300));
    const QByteArray bottom = QByteArray::number(
        std::clamp(100 - int(std::ceil(area->bottomCovered() * 100.0 / height)), 0, 100));
    if (top != osdMargin)
        commandAsync({"set", "osd-margin-y", top.constData()});
    if (bottom != subPosition)
        commandAsync({"set", "sub-pos", bottom.constData()});
    osdMargin = top;
    subPosition = bottom;
}

void MpvPlayer::setPaused(bool paused)
{
    if (!mpv)
        return;
    commandAsync({"set", "pause", paused ? "yes" : "no"});
}

void MpvPlayer::stop()
{
    if (!mpv)
        return;
    // The stream's end is not the end of stream the sequencer waits for.
    entries.stop();
    commandAsync({"stop"});
}

void MpvPlayer::seek(double offset)
{
    if (!mpv)
        return;
    const QByteArray text = QByteArray::number(offset, 'f', 6);
    commandAsync({"seek", text.constData(), "relative"});
}

void MpvPlayer::setPosition(double seconds)
{
    if (!mpv)
        return;
    const QByteArray text = QByteArray::number(seconds, 'f', 6);
    commandAsync({"seek", text.constData(), "absolute"});
}

void MpvPlayer::setMuted(bool muted)
{
    if (!mpv) {
        updateMuted(muted); // applied when the core starts
        return;
    }
    commandAsync({"set", "mute", muted ? "yes" : "no"});
}

void MpvPlayer::setVolume(double volume)
{
    volume = std::clamp(volume, 0.0, 100.0);
    if (!mpv) {
        updateVolume(volume); // applied when the core starts
        return;
    }
    const QByteArray text = QByteArray::number(volume, 'f', 3);
    commandAsync({"set", "volume", text.constData()});
}

void MpvPlayer::setSpeed(double speed)
{
    // mpv's own range is 0.01 to 100.
    if (!mpv || !std::isfinite(speed))
        return;
    const QByteArray text = QByteArray::number(std::clamp(speed, 0.01, 100.0), 'f', 3);
    commandAsync({"set", "speed", text.constData()});
}

void MpvPlayer::setTrack(Track::Kind kind, qint64 id)
{
    if (!mpv)
        return;
    const QByteArray value = id > 0 ? QByteArray::number(id) : QByteArray("no");
    commandAsync({"set", kind == Track::Kind::Audio ? "aid" : "sid", value.constData()});
}

void MpvPlayer::commandAsync(std::initializer_list<const char *> words, quint64 request)
{
    const char *args[8] = {};
    Q_ASSERT(words.size() < std::size(args));
    std::copy(words.begin(), words.end(), args);
    // mpv copies the arguments before it returns.
    const int err = lib->command_async(mpv, request, args);
    if (err < 0) {
        // Not even queued (out of memory, or the core is gone): answered as mpv would.
        mpv_node none{};
        onCommandReply(request, err, none);
    }
}

// `property` points into mpv's event buffer: its value is copied before anything is
// emitted. A property without a value (nothing loaded) reads as zero or empty.
void MpvPlayer::onPropertyChange(const mpv_event_property &property)
{
    const bool none = property.format == MPV_FORMAT_NONE || !property.data;
    const bool flag = !none && property.format == MPV_FORMAT_FLAG && *static_cast<int *>(property.data) != 0;
    const double number = !none && property.format == MPV_FORMAT_DOUBLE ? *static_cast<double *>(property.data) : 0.0;
    const QByteArray name(property.name);
    if (name == "idle-active") {
        if (!none)
            updateActive(!flag);
    } else if (name == "pause") {
        updatePaused(flag);
    } else if (name == "time-pos") {
        updatePosition(number);
    } else if (name == "duration") {
        updateDuration(number);
    } else if (name == "volume") {
        updateVolume(number);
    } else if (name == "mute") {
        updateMuted(flag);
    } else if (name == "speed") {
        if (!none)
            updateSpeed(number);
    } else if (name == "track-list") {
        const mpv_node *list = !none && property.format == MPV_FORMAT_NODE ? static_cast<mpv_node *>(property.data)
                                                                           : nullptr;
        if (area)
            area->setVideoShown(list && playsPicture(*list));
        updateTracks(list ? tracksFromNode(*list) : QList<Track>());
    } else if (name == "media-title") {
        updateMediaTitle(!none && property.format == MPV_FORMAT_STRING
                             ? QString::fromUtf8(*static_cast<char **>(property.data))
                             : QString());
    }
}

void MpvPlayer::drainEvents()
{
    // A slot connected to endOfStream may delete this player.
    const QPointer<MpvPlayer> self(this);
    while (self) {
        const mpv_event *event = lib->wait_event(mpv, 0);
        switch (event->event_id) {
        case MPV_EVENT_NONE:
            return;
        case MPV_EVENT_START_FILE:
            entries.fileStarted(static_cast<mpv_event_start_file *>(event->data)->playlist_entry_id);
            break;
        case MPV_EVENT_FILE_LOADED:
            if (entries.startedIsCurrent()) {
                if (area)
                    area->setControlsAvailable(true);
                emit mediaLoaded();
                handAhead();
            }
            break;
        case MPV_EVENT_COMMAND_REPLY:
            onCommandReply(event->reply_userdata, event->error,
                           static_cast<mpv_event_command *>(event->data)->result);
            break;
        case MPV_EVENT_HOOK:
            onLoadHook(static_cast<mpv_event_hook *>(event->data)->id);
            break;
        case MPV_EVENT_PROPERTY_CHANGE:
            onPropertyChange(*static_cast<mpv_event_property *>(event->data));
            break;
        case MPV_EVENT_END_FILE:
            onEndFile(*static_cast<mpv_event_end_file *>(event->data));
            break;
        case MPV_EVENT_LOG_MESSAGE: {
            const auto *log = static_cast<mpv_event_log_message *>(event->data);
            qCInfo(lcPlayer, "mpv %s: %s", log->prefix, QByteArray(log->text).trimmed().constData());
            break;
        }
        case MPV_EVENT_SHUTDOWN:
            // Quitting is unbound, so nothing should get here; if it does, commands
            // fail harmlessly from now on.
            qCWarning(lcPlayer) << "mpv core shut down";
            break;
        default:
            break;
        }
    }
}

// `end` points into mpv's event buffer: it is read before anything is emitted.
void MpvPlayer::onEndFile(const mpv_event_end_file &end)
{
    EntryBook::EndReason reason = EntryBook::EndReason::Stop;
    switch (end.reason) {
    case MPV_END_FILE_REASON_EOF:
        reason = EntryBook::EndReason::Eof;
        break;
    case MPV_END_FILE_REASON_STOP:
        reason = EntryBook::EndReason::Stop;
        break;
    case MPV_END_FILE_REASON_QUIT:
        reason = EntryBook::EndReason::Quit;
        break;
    case MPV_END_FILE_REASON_ERROR:
        reason = EntryBook::EndReason::Error;
        break;
    case MPV_END_FILE_REASON_REDIRECT:
        reason = EntryBook::EndReason::Redirect;
        break;
    }
    const QPointer<MpvPlayer> self(this); // a slot may delete the player
    switch (entries.endFile({end.playlist_entry_id, reason, end.error, end.playlist_insert_id,
                             end.playlist_insert_num_entries})) {
    case EntryBook::EndMeaning::Ignored:
    case EntryBook::EndMeaning::Continues:
        return;
    case EntryBook::EndMeaning::TooDeep:
        stopWithMessage(QStringLiteral("播放列表嵌套过深或包含自身"));
        return;
    case EntryBook::EndMeaning::EndOfStream:
        emit endOfStream(0); // the next source may adopt what was handed ahead
        if (!self)
            return;
        break;
    case EntryBook::EndMeaning::Failed:
        showFailure(end.error);
        break;
    case EntryBook::EndMeaning::EmptyPlaylist:
        showFailure(MPV_ERROR_NOTHING_TO_PLAY);
        break;
    case EntryBook::EndMeaning::Stopped:
        break;
    }
    // Nobody started what was handed ahead: mpv must not go on with it.
    if (entries.endSettled())
        commandAsync({"stop"});
}

// mpv is about to open a file: the entry itself, or one named by an expanded playlist
// file. mpv waits until the hook is continued; whatever is decided, it is.
void MpvPlayer::onLoadHook(quint64 hookId)
{
    char *name = lib->get_property_string(mpv, "stream-open-filename");
    const QString file = name ? PathBytes::decode(name) : QString();
    lib->free(name);

    // Files of an earlier source are being abandoned by mpv already (stop or replace
    // came after them): they never open.
    if (entries.startedIsCurrent()) {
        const SourceDecision opened = decideSource(file, PathBytes::currentDirectory());
        const QString key = sameFileKey(file);
        if (opened.kind != SourceDecision::Kind::LocalFile && opened.kind != SourceDecision::Kind::Url) {
            stopWithMessage(QStringLiteral("其中的地址类型不支持，拒绝播放：%1").arg(shownSource(file)));
        } else if (!entries.opening(key)) {
            stopWithMessage(QStringLiteral("播放列表嵌套过深或包含自身"));
        } else {
            // A start position (playFrom) for this file alone: a file-local option set
            // here, before mpv reads it, goes when the file ends. The value is our own
            // number; the entry itself is never part of an option.
            if (startAt > 0) {
                const QByteArray start = QByteArray::number(startAt, 'f', 3);
                lib->set_property_string(mpv, "file-local-options/start", start.constData());
                startAt = 0;
            }
            // A relative name would be read against mpv's current directory; "-" as stdin.
            if (opened.kind == SourceDecision::Kind::LocalFile && opened.target != file) {
                const QByteArray target = PathBytes::encode(opened.target);
                lib->set_property_string(mpv, "stream-open-filename", target.constData());
            }
        }
    }
    lib->hook_continue(mpv, hookId);
}

void MpvPlayer::stopWithMessage(const QString &reason)
{
    // Like an unplayable entry: the round stops here, no end of stream.
    entries.giveUp();
    commandAsync({"stop"});
    qCInfo(lcPlayer) << "cannot play" << source << reason;
    showMessage(QStringLiteral("无法播放：%1\n%2").arg(shownSource(source), reason));
    emit sourceFailed();
}

void MpvPlayer::showFailure(int mpvError)
{
    const bool local = decision.kind == SourceDecision::Kind::LocalFile;
    QString reason;
    switch (mpvError) {
    case MPV_ERROR_LOADING_FAILED:
        if (local)
            reason = ::access(PathBytes::encode(decision.target).constData(), F_OK) == 0 ? QStringLiteral("文件无法打开") : QStringLiteral("文件不存在");
        else
            reason = QStringLiteral("无法连接或读取该地址");
        break;
    case MPV_ERROR_UNKNOWN_FORMAT:
        reason = QStringLiteral("无法识别的文件格式");
        break;
    case MPV_ERROR_NOTHING_TO_PLAY:
        reason = QStringLiteral("其中没有可播放的音频或视频");
        break;
    case MPV_ERROR_AO_INIT_FAILED:
        reason = QStringLiteral("无法打开音频输出");
        break;
    case MPV_ERROR_VO_INIT_FAILED:
        reason = QStringLiteral("无法打开视频输出");
        break;
    default:
        reason = QStringLiteral("播放出错（%1）").arg(QString::fromUtf8(lib->error_string(mpvError)));
        break;
    }
    qCInfo(lcPlayer) << "cannot play" << source << lib->error_string(mpvError);
    showMessage(QStringLiteral("无法播放：%1\n%2").arg(shownSource(source), reason));
    emit sourceFailed();
}

void MpvPlayer::showMessage(const QString &text)
{
    if (area)
        area->setMessage(text);
    if (text != message) {
        message = text;
        emit messageChanged(text);
    }
}
