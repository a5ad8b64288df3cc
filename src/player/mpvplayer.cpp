// Every libmpv call of the program lives in this file; the functions come from
// MpvLibrary, which loads libmpv at the first play.
#include "mpvplayer.h"

#include "elidedtext.h"
#include "mpvinput.h"
#include "mpvlibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <clocale>
#include <cstdlib>

// mpv's own warnings arrive at info level: shown with QT_LOGGING_RULES="tavrin.player.info=true".
Q_LOGGING_CATEGORY(lcPlayer, "tavrin.player", QtWarningMsg)

namespace {

// The entry as the message names it: a path or URL of any sane length in full; a
// longer one with its middle left out, so that laying out the message stays cheap.
QString shownSource(const QString &source)
{
    return elidedText(source, 400);
}

} // namespace

namespace {

// Key bindings of mpv's defaults that would break the embedding: quitting shuts the
// core down for good, screenshots write files nobody asked for, and playlist
// navigation would leave the entries of an expanded playlist half played, so that
// the end of the source could never be reported.
constexpr char GuardBindings[] =
    "q ignore\nQ ignore\nctrl+c ignore\nctrl+w ignore\n"
    "POWER ignore\nSTOP ignore\nCLOSE_WIN ignore\n"
    "s ignore\nS ignore\nctrl+s ignore\nalt+s ignore\n"
    "> ignore\n< ignore\nENTER ignore\nNEXT ignore\nPREV ignore\n"
    "MBTN_BACK ignore\nMBTN_FORWARD ignore\n"
    "` ignore\n";

// Sends one input command without waiting for the core; the reply is drained with
// the other events.
void sendInput(const MpvLibrary *lib, mpv_handle *mpv, std::initializer_list<const char *> words)
{
    const char *args[8] = {};
    int n = 0;
    for (const char *word : words)
        args[n++] = word;
    lib->command_async(mpv, 0, args);
}


} // namespace

// The video: mpv renders each frame into memory with its software renderer, and the
// area paints it.
//
// Why not OpenGL (a QOpenGLWidget, or a context of our own): the first QOpenGLWidget in a
// window switches the whole window to OpenGL composition, which Qt does by destroying
// and recreating the native window when it is already shown, and creating it up front
// would load OpenGL before the window could show. Either way OpenGL means Mesa, and with
// software rendering (llvmpipe, as under Xvfb) that brings in LLVM: some 50 MiB of
// resident memory for an area that mostly shows the controller over black.
class MpvVideo : public QObject
{
    Q_OBJECT
public:
    MpvVideo(const MpvLibrary *library, mpv_handle *handle, QWidget *area)
        : QObject(area)
        , lib(library)
        , mpv(handle)
        , area(area)
    {
    }

    ~MpvVideo() override
    {
        // Before the player destroys the handle: mpv aborts otherwise.
        if (render) {
            lib->render_context_set_update_callback(render, nullptr, nullptr);
            lib->render_context_free(render);
        }
    }

    // Creates mpv's render context; false (logged) when that fails, in which case mpv
    // plays sound only.
    bool start()
    {
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        const int err = lib->render_context_create(&render, mpv, params);
        if (err < 0) {
            render = nullptr;
            qCWarning(lcPlayer) << "mpv render context:" << lib->error_string(err);
            return false;
        }
        // Called from mpv's threads: only queue the work for the GUI thread.
        lib->render_context_set_update_callback(
            render,
            [](void *self) {
                QMetaObject::invokeMethod(static_cast<MpvVideo *>(self), &MpvVideo::onRenderUpdate,
                                          Qt::QueuedConnection);
            },
            this);
        // Only now can mpv create its video output, so only now ask it to keep one for
        // audio-only sources (the controller on a dark area). Set earlier, the attempt
        // fails and mpv drops the option.
        lib->set_property_string(mpv, "force-window", "yes");
        return true;
    }

    // The latest frame at `size`, rendered now if mpv has a newer one or the size
    // changed. Null before the first frame.
    QImage frame(QSize size)
    {
        if (render && (stale || size != image.size()) && !size.isEmpty()) {
            renderFrame(size);
            stale = false;
        }
        return image;
    }

private:
    void onRenderUpdate()
    {
        if (!render)
            return;
        stale = true;
        if (area->isVisible() && !area->window()->isMinimized()) {
            area->update();
            return;
        }
        // Nobody will paint a hidden area, yet mpv's video output waits for each frame to
        // be rendered before it shows the next: render it unseen.
        const qreal ratio = area->devicePixelRatioF();
        renderFrame(QSize(qMax(1, int(area->width() * ratio)), qMax(1, int(area->height() * ratio))));
    }

    void renderFrame(QSize size)
    {
        if (image.size() != size) {
            // Rows and start aligned to 64 bytes, as mpv's converters prefer.
            const qsizetype stride = (qsizetype(size.width()) * 4 + 63) / 64 * 64;
            void *pixels = std::aligned_alloc(64, size_t(stride * size.height()));
            if (!pixels)
                return;
            // "bgr0" in memory is 0x??RRGGBB read as a 32-bit word on little-endian
            // machines: RGB32, whose top byte Qt does not read.
            image = QImage(static_cast<uchar *>(pixels), size.width(), size.height(), stride,
                           QImage::Format_RGB32, [](void *data) { std::free(data); }, pixels);
        }
        int renderSize[2] = {size.width(), size.height()};
        char format[] = "bgr0";
        size_t stride = size_t(image.bytesPerLine());
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SW_SIZE, renderSize},
            {MPV_RENDER_PARAM_SW_FORMAT, format},
            {MPV_RENDER_PARAM_SW_STRIDE, &stride},
            {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        lib->render_context_render(render, params);
    }

    const MpvLibrary *lib;
    mpv_handle *mpv; // outlives this object: the player deletes the area before the handle
    QWidget *area;
    mpv_render_context *render = nullptr;
    QImage image; // mpv's target: written by render_context_render only
    bool stale = true;
};

// The area of the player, the widget the main window places and sizes: a dark area
// that shows a message when a source fails, forwards mouse and keys to mpv so that its
// on-screen controller works, and holds the video once the core has started.
//
//   PlayerArea (focus, mouse, keys; paints the frames of its MpvVideo)
//    +- QLabel playerMessage (whole area, only with a message)
class PlayerArea : public QWidget
{
    Q_OBJECT
public:
    PlayerArea()
        : message(new QLabel(this))
    {
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        QPalette dark = palette();
        dark.setColor(QPalette::Window, Qt::black);
        setPalette(dark);
        setAutoFillBackground(true);
        setAttribute(Qt::WA_OpaquePaintEvent);

        message->setObjectName(QStringLiteral("playerMessage"));
        message->setTextFormat(Qt::PlainText); // entry text is not markup
        message->setAlignment(Qt::AlignCenter);
        message->setWordWrap(true);
        message->setAttribute(Qt::WA_TransparentForMouseEvents);
        message->setStyleSheet(QStringLiteral("color: white; background: transparent;"
                                              " font-size: 14pt; padding: 12px;"));
        message->hide();
    }

    // From now on input goes to this core, and its video shows here.
    void attach(const MpvLibrary *library, mpv_handle *handle)
    {
        lib = library;
        mpv = handle;
        video = new MpvVideo(lib, mpv, this);
        if (!video->start()) {
            delete video;
            video = nullptr;
        }
    }

    void setMessage(const QString &text)
    {
        message->setText(text);
        message->setVisible(!text.isEmpty());
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        message->setGeometry(rect());
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const qreal ratio = devicePixelRatioF();
        const QImage frame = video ? video->frame(QSize(int(width() * ratio), int(height() * ratio)))
                                   : QImage();
        if (frame.isNull())
            painter.fillRect(rect(), Qt::black);
        else
            painter.drawImage(rect(), frame);
    }

    void mouseMoveEvent(QMouseEvent *event) override { sendMousePosition(event->position()); }

    void mousePressEvent(QMouseEvent *event) override { sendButton(event, "keydown"); }
    // mpv recognises double clicks itself from the timing of the presses.
    void mouseDoubleClickEvent(QMouseEvent *event) override { sendButton(event, "keydown"); }
    void mouseReleaseEvent(QMouseEvent *event) override { sendButton(event, "keyup"); }

    void wheelEvent(QWheelEvent *event) override
    {
        if (!mpv) {
            QWidget::wheelEvent(event);
            return;
        }
        // One mpv wheel step per notch (120); touchpads deliver fractions of one.
        wheelDelta += event->angleDelta();
        for (; wheelDelta.y() >= 120; wheelDelta.ry() -= 120)
            sendInput(lib, mpv, {"keypress", "WHEEL_UP"});
        for (; wheelDelta.y() <= -120; wheelDelta.ry() += 120)
            sendInput(lib, mpv, {"keypress", "WHEEL_DOWN"});
        for (; wheelDelta.x() >= 120; wheelDelta.rx() -= 120)
            sendInput(lib, mpv, {"keypress", "WHEEL_LEFT"});
        for (; wheelDelta.x() <= -120; wheelDelta.rx() += 120)
            sendInput(lib, mpv, {"keypress", "WHEEL_RIGHT"});
        event->accept();
    }

    void leaveEvent(QEvent *event) override
    {
        if (mpv)
            sendInput(lib, mpv, {"keypress", "MOUSE_LEAVE"});
        QWidget::leaveEvent(event);
    }

    // Each press, auto-repeats included, is one mpv keypress. keydown/keyup would let
    // mpv repeat by itself, but a modifier released before the key leaves mpv's
    // "ctrl+LEFT" held down and seeking forever.
    void keyPressEvent(QKeyEvent *event) override
    {
        const QByteArray name = mpv ? mpvKeyName(event->key(), event->modifiers(), event->text())
                                    : QByteArray();
        if (name.isEmpty()) {
            QWidget::keyPressEvent(event);
            return;
        }
        sendInput(lib, mpv, {"keypress", name.constData()});
        event->accept();
    }

private:
    void sendMousePosition(QPointF position)
    {
        if (!mpv)
            return;
        const qreal ratio = devicePixelRatioF();
        const QByteArray x = QByteArray::number(qRound(position.x() * ratio));
        const QByteArray y = QByteArray::number(qRound(position.y() * ratio));
        sendInput(lib, mpv, {"mouse", x.constData(), y.constData()});
    }

    void sendButton(QMouseEvent *event, const char *command)
    {
        const QByteArray name = mpvButtonName(event->button());
        if (!mpv || name.isEmpty())
            return;
        sendMousePosition(event->position());
        sendInput(lib, mpv, {command, name.constData()});
        event->accept();
    }

    const MpvLibrary *lib = nullptr;
    mpv_handle *mpv = nullptr; // outlives this widget: the player deletes it before the handle
    MpvVideo *video = nullptr; // a child: freed with the area, before the handle
    QLabel *message;
    QPoint wheelDelta;
};

std::unique_ptr<MpvPlayer> MpvPlayer::create(QString *error, const Options &extraOptions,
                                             const QByteArray &library)
{
    // mpv_create() refuses any other numeric locale (it parses and prints numbers with
    // the C library); failing now lets main() say so before the window is up, rather
    // than at the first play. These two names are the ones it accepts.
    const char *numeric = std::setlocale(LC_NUMERIC, nullptr);
    if (!numeric || (qstrcmp(numeric, "C") != 0 && qstrcmp(numeric, "C.UTF-8") != 0)) {
        *error = tr("数字格式的区域设置须为 \"C\"，而现在是 \"%1\"，libmpv 无法在此设置下运行")
                     .arg(QString::fromLocal8Bit(numeric ? numeric : "?"));
        return {};
    }

    // libmpv starts with config=no: the user's mpv.conf, scripts and input.conf are
    // never read, and this list is the whole configuration.
    const Options options = Options{
        {"vo", "libmpv"},                 // render API; any other output opens its own window
        {"osc", "yes"},                   // pause, seek and volume inside the area
        {"script-opts", "osc-idlescreen=no"}, // no logo while nothing plays
        {"input-default-bindings", "yes"}, // space, arrows, m, 9/0 ... as in mpv
        {"idle", "yes"},                  // stay alive between sources
        {"keep-open", "no"},              // otherwise the end of a file raises no END_FILE
        {"audio-fallback-to-null", "yes"}, // play on machines without a sound device
        {"gapless-audio", "no"},          // gapless makes loadfile after an audio EOF block
        {"ytdl", "no"},                   // no youtube-dl process for every http URL
        {"gpu-hwdec-interop", "no"},      // decoding is in software: skip probing CUDA, VAAPI ...
        // Scripts that could never act here, each a Lua state of a few MiB: the console's
        // key is unbound below, and there are no conditional profiles without a config.
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
    } + extraOptions;
    return std::unique_ptr<MpvPlayer>(new MpvPlayer(options, library));
}

MpvPlayer::MpvPlayer(const Options &options, const QByteArray &library)
    : options(options)
    , library(library)
    , area(new PlayerArea)
{
}

MpvPlayer::~MpvPlayer()
{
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
    // 3. Only now the core.
    lib->terminate_destroy(mpv);
}

QWidget *MpvPlayer::widget()
{
    return area;
}

mpv_handle *MpvPlayer::createCore(QString *error) const
{
    mpv_handle *handle = lib->create();
    if (!handle) {
        *error = tr("无法初始化 libmpv（mpv_create 失败，数字格式的区域设置须为 \"C\"）");
        return nullptr;
    }
    for (const auto &[name, value] : options) {
        const int err = lib->set_option_string(handle, name.constData(), value.constData());
        if (err < 0) {
            *error = tr("无法设置 mpv 选项 %1=%2：%3")
                         .arg(QString::fromUtf8(name), QString::fromUtf8(value),
                              QString::fromUtf8(lib->error_string(err)));
            lib->terminate_destroy(handle);
            return nullptr;
        }
    }
    const int err = lib->initialize(handle);
    if (err < 0) {
        *error = tr("无法启动 libmpv：%1").arg(QString::fromUtf8(lib->error_string(err)));
        lib->terminate_destroy(handle);
        return nullptr;
    }
    lib->request_log_messages(handle, "warn");
    return handle;
}

bool MpvPlayer::startCore()
{
    if (mpv)
        return true;
    QString error;
    lib = MpvLibrary::load(library.constData(), &error);
    if (lib)
        mpv = createCore(&error);
    if (!mpv) {
        // Tried again at the next play: the package may have been installed meanwhile.
        qCWarning(lcPlayer) << "cannot start libmpv:" << error;
        showMessage(tr("无法播放：%1\n%2").arg(shownSource(source), error));
        return false;
    }

    const char *define[] = {"define-section", "tavrin-guard", GuardBindings, "force", nullptr};
    const char *enable[] = {"enable-section", "tavrin-guard", nullptr};
    lib->command(mpv, define);
    lib->command(mpv, enable);

    // Called from mpv's threads, any time: only queue a call; the GUI thread drains.
    lib->set_wakeup_callback(
        mpv,
        [](void *self) {
            QMetaObject::invokeMethod(static_cast<MpvPlayer *>(self), &MpvPlayer::drainEvents,
                                      Qt::QueuedConnection);
        },
        this);
    // Events queued before the callback was set wake nobody.
    QMetaObject::invokeMethod(this, &MpvPlayer::drainEvents, Qt::QueuedConnection);

    if (area)
        area->attach(lib, mpv);
    return true;
}

void MpvPlayer::setSource(const QString &newSource)
{
    source = newSource;
    decision = decideSource(newSource, QDir::currentPath());
    // Whatever played belongs to the previous source: its end is nobody's business.
    pendingEntries.clear();
    if (mpv) {
        const char *stop[] = {"stop", nullptr};
        lib->command(mpv, stop);
    }
    if (decision.kind == SourceDecision::Kind::Refused)
        showMessage(tr("不支持的地址类型，拒绝播放：%1").arg(shownSource(source)));
    else
        showMessage({});
}

void MpvPlayer::play()
{
    if (decision.kind != SourceDecision::Kind::LocalFile
        && decision.kind != SourceDecision::Kind::Url)
        return;
    if (!startCore())
        return;
    lib->set_property_string(mpv, "pause", "no");
    if (!pendingEntries.isEmpty())
        return; // still playing (or paused): resumed

    showMessage({});
    const QByteArray target = decision.kind == SourceDecision::Kind::LocalFile
        ? QFile::encodeName(decision.target)
        : decision.target.toUtf8();
    // The target is one element of the argument array: no quoting, no splitting,
    // nothing in it is read as a command or an option.
    const char *args[] = {"loadfile", target.constData(), "replace", nullptr};
    mpv_node result;
    const int err = lib->command_ret(mpv, args, &result);
    if (err < 0) {
        showFailure(err);
        return;
    }
    qint64 entry = 0;
    if (result.format == MPV_FORMAT_NODE_MAP) {
        const mpv_node_list *map = result.u.list;
        for (int i = 0; i < map->num; ++i) {
            if (qstrcmp(map->keys[i], "playlist_entry_id") == 0
                && map->values[i].format == MPV_FORMAT_INT64)
                entry = map->values[i].u.int64;
        }
    }
    lib->free_node_contents(&result);
    pendingEntries = {entry};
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
            startedEntry = static_cast<mpv_event_start_file *>(event->data)->playlist_entry_id;
            break;
        case MPV_EVENT_FILE_LOADED:
            if (pendingEntries.contains(startedEntry))
                emit mediaLoaded();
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
    if (!pendingEntries.remove(end.playlist_entry_id))
        return; // an entry of an earlier source, or of one replaced in the same tick

    // A playlist file ends with REDIRECT and puts its entries in its place
    // (consecutive ids); the source ends when the last of them has.
    if (end.reason == MPV_END_FILE_REASON_REDIRECT) {
        for (int i = 0; i < end.playlist_insert_num_entries; ++i)
            pendingEntries.insert(end.playlist_insert_id + i);
    }
    if (!pendingEntries.isEmpty())
        return;

    switch (end.reason) {
    case MPV_END_FILE_REASON_EOF:
        emit endOfStream(0);
        break;
    case MPV_END_FILE_REASON_ERROR:
        showFailure(end.error);
        break;
    case MPV_END_FILE_REASON_REDIRECT: // a playlist file without entries
        showFailure(MPV_ERROR_NOTHING_TO_PLAY);
        break;
    case MPV_END_FILE_REASON_STOP:
    case MPV_END_FILE_REASON_QUIT:
        break;
    }
}

void MpvPlayer::showFailure(int mpvError)
{
    const bool local = decision.kind == SourceDecision::Kind::LocalFile;
    QString reason;
    switch (mpvError) {
    case MPV_ERROR_LOADING_FAILED:
        if (local)
            reason = QFileInfo::exists(decision.target) ? tr("文件无法打开") : tr("文件不存在");
        else
            reason = tr("无法连接或读取该地址");
        break;
    case MPV_ERROR_UNKNOWN_FORMAT:
        reason = tr("无法识别的文件格式");
        break;
    case MPV_ERROR_NOTHING_TO_PLAY:
        reason = tr("其中没有可播放的音频或视频");
        break;
    case MPV_ERROR_AO_INIT_FAILED:
        reason = tr("无法打开音频输出");
        break;
    case MPV_ERROR_VO_INIT_FAILED:
        reason = tr("无法打开视频输出");
        break;
    default:
        reason = tr("播放出错（%1）").arg(QString::fromUtf8(lib->error_string(mpvError)));
        break;
    }
    qCInfo(lcPlayer) << "cannot play" << source << lib->error_string(mpvError);
    showMessage(tr("无法播放：%1\n%2").arg(shownSource(source), reason));
}

void MpvPlayer::showMessage(const QString &text)
{
    if (area)
        area->setMessage(text);
}

#include "mpvplayer.moc"
