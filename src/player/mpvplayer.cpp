// Every libmpv call of the program lives in this file, so that libmpv can later be
// loaded at run time behind a handful of function pointers.
#include "mpvplayer.h"
#include "mpvinput.h"

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QWheelEvent>

Q_LOGGING_CATEGORY(lcPlayer, "tavrin.player", QtInfoMsg)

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
void sendInput(mpv_handle *mpv, std::initializer_list<const char *> words)
{
    const char *args[8] = {};
    int n = 0;
    for (const char *word : words)
        args[n++] = word;
    mpv_command_async(mpv, 0, args);
}

void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

} // namespace

// The area of the player: draws what mpv renders, forwards mouse and keys to mpv so
// that its on-screen controller works, and shows a message when a source fails.
class MpvWidget : public QOpenGLWidget
{
    Q_OBJECT
public:
    explicit MpvWidget(mpv_handle *handle)
        : mpv(handle)
        , message(new QLabel(this))
    {
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        message->setObjectName(QStringLiteral("playerMessage"));
        message->setTextFormat(Qt::PlainText); // entry text is not markup
        message->setAlignment(Qt::AlignCenter);
        message->setWordWrap(true);
        message->setAttribute(Qt::WA_TransparentForMouseEvents);
        message->setStyleSheet(QStringLiteral("color: white; background: transparent;"
                                              " font-size: 14pt; padding: 12px;"));
        message->hide();
    }

    ~MpvWidget() override
    {
        makeCurrent();
        freeRenderContext();
        doneCurrent();
    }

    void setMessage(const QString &text)
    {
        message->setText(text);
        message->setVisible(!text.isEmpty());
    }

protected:
    void initializeGL() override
    {
        mpv_opengl_init_params glInit{procAddress, nullptr};
        int advanced = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
            {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        const int err = mpv_render_context_create(&render, mpv, params);
        if (err < 0) {
            render = nullptr;
            qCWarning(lcPlayer) << "mpv render context:" << mpv_error_string(err);
            return;
        }
        // Called from mpv's threads: only queue a repaint for the GUI thread.
        mpv_render_context_set_update_callback(
            render,
            [](void *self) {
                QMetaObject::invokeMethod(static_cast<MpvWidget *>(self),
                                          &MpvWidget::onRenderUpdate, Qt::QueuedConnection);
            },
            this);
        // Moving into another top-level window replaces the GL context; the render
        // context belongs to the old one and must go with it (initializeGL runs again).
        connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
            makeCurrent();
            freeRenderContext();
            doneCurrent();
        });
        // Only now can mpv create its video output, so only now ask it to keep one
        // for audio-only sources (the controller on a dark area). Set earlier, the
        // attempt fails and mpv drops the option.
        mpv_set_property_string(mpv, "force-window", "yes");
    }

    void paintGL() override
    {
        if (!render) {
            QOpenGLFunctions *gl = context()->functions();
            gl->glClearColor(0, 0, 0, 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
            return;
        }
        const qreal ratio = devicePixelRatioF();
        mpv_opengl_fbo fbo{int(defaultFramebufferObject()), int(width() * ratio),
                           int(height() * ratio), 0};
        int flipY = 1;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
            {MPV_RENDER_PARAM_FLIP_Y, &flipY},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(render, params);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QOpenGLWidget::resizeEvent(event);
        message->setGeometry(rect());
    }

    void mouseMoveEvent(QMouseEvent *event) override { sendMousePosition(event->position()); }

    void mousePressEvent(QMouseEvent *event) override { sendButton(event, "keydown"); }
    // mpv recognises double clicks itself from the timing of the presses.
    void mouseDoubleClickEvent(QMouseEvent *event) override { sendButton(event, "keydown"); }
    void mouseReleaseEvent(QMouseEvent *event) override { sendButton(event, "keyup"); }

    void wheelEvent(QWheelEvent *event) override
    {
        // One mpv wheel step per notch (120); touchpads deliver fractions of one.
        wheelDelta += event->angleDelta();
        for (; wheelDelta.y() >= 120; wheelDelta.ry() -= 120)
            sendInput(mpv, {"keypress", "WHEEL_UP"});
        for (; wheelDelta.y() <= -120; wheelDelta.ry() += 120)
            sendInput(mpv, {"keypress", "WHEEL_DOWN"});
        for (; wheelDelta.x() >= 120; wheelDelta.rx() -= 120)
            sendInput(mpv, {"keypress", "WHEEL_LEFT"});
        for (; wheelDelta.x() <= -120; wheelDelta.rx() += 120)
            sendInput(mpv, {"keypress", "WHEEL_RIGHT"});
        event->accept();
    }

    void leaveEvent(QEvent *event) override
    {
        sendInput(mpv, {"keypress", "MOUSE_LEAVE"});
        QOpenGLWidget::leaveEvent(event);
    }

    // Each press, auto-repeats included, is one mpv keypress. keydown/keyup would let
    // mpv repeat by itself, but a modifier released before the key leaves mpv's
    // "ctrl+LEFT" held down and seeking forever.
    void keyPressEvent(QKeyEvent *event) override
    {
        const QByteArray name = mpvKeyName(event->key(), event->modifiers(), event->text());
        if (name.isEmpty()) {
            QOpenGLWidget::keyPressEvent(event);
            return;
        }
        sendInput(mpv, {"keypress", name.constData()});
        event->accept();
    }

private:
    void onRenderUpdate()
    {
        if (!render)
            return;
        if (isVisible() && !window()->isMinimized()) {
            update();
            return;
        }
        // Nobody will paint a hidden widget, yet mpv's video output waits for each
        // frame to be rendered before it shows the next: render it unseen.
        makeCurrent();
        paintGL();
        doneCurrent();
    }

    // Needs the GL context current: the render context holds GL objects of it.
    void freeRenderContext()
    {
        if (!render)
            return;
        mpv_render_context_set_update_callback(render, nullptr, nullptr);
        mpv_render_context_free(render);
        render = nullptr;
    }

    void sendMousePosition(QPointF position)
    {
        const qreal ratio = devicePixelRatioF();
        const QByteArray x = QByteArray::number(qRound(position.x() * ratio));
        const QByteArray y = QByteArray::number(qRound(position.y() * ratio));
        sendInput(mpv, {"mouse", x.constData(), y.constData()});
    }

    void sendButton(QMouseEvent *event, const char *command)
    {
        const QByteArray name = mpvButtonName(event->button());
        if (name.isEmpty())
            return;
        sendMousePosition(event->position());
        sendInput(mpv, {command, name.constData()});
        event->accept();
    }

    mpv_handle *mpv; // outlives this widget: the player deletes it before the handle
    mpv_render_context *render = nullptr;
    QLabel *message;
    QPoint wheelDelta;
};

std::unique_ptr<MpvPlayer> MpvPlayer::create(QString *error, const Options &extraOptions)
{
    mpv_handle *handle = mpv_create();
    if (!handle) {
        *error = tr("无法初始化 libmpv（mpv_create 失败，数字格式的区域设置须为 \"C\"）");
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
    } + extraOptions;
    for (const auto &[name, value] : options) {
        const int err = mpv_set_option_string(handle, name.constData(), value.constData());
        if (err < 0) {
            *error = tr("无法设置 mpv 选项 %1=%2：%3")
                         .arg(QString::fromUtf8(name), QString::fromUtf8(value),
                              QString::fromUtf8(mpv_error_string(err)));
            mpv_terminate_destroy(handle);
            return {};
        }
    }
    const int err = mpv_initialize(handle);
    if (err < 0) {
        *error = tr("无法启动 libmpv：%1").arg(QString::fromUtf8(mpv_error_string(err)));
        mpv_terminate_destroy(handle);
        return {};
    }
    mpv_request_log_messages(handle, "warn");
    return std::unique_ptr<MpvPlayer>(new MpvPlayer(handle));
}

MpvPlayer::MpvPlayer(mpv_handle *handle)
    : mpv(handle)
    , area(new MpvWidget(handle))
{
    const char *define[] = {"define-section", "tavrin-guard", GuardBindings, "force", nullptr};
    const char *enable[] = {"enable-section", "tavrin-guard", nullptr};
    mpv_command(mpv, define);
    mpv_command(mpv, enable);

    // Called from mpv's threads, any time: only queue a call; the GUI thread drains.
    mpv_set_wakeup_callback(
        mpv,
        [](void *self) {
            QMetaObject::invokeMethod(static_cast<MpvPlayer *>(self), &MpvPlayer::drainEvents,
                                      Qt::QueuedConnection);
        },
        this);
    // Events queued before the callback was set wake nobody.
    QMetaObject::invokeMethod(this, &MpvPlayer::drainEvents, Qt::QueuedConnection);
}

MpvPlayer::~MpvPlayer()
{
    // Teardown order matters:
    // 1. No wakeup may reach this object once it is gone. mpv holds its lock while
    //    calling the callback, so after this returns none is running; calls already
    //    queued die with the object.
    mpv_set_wakeup_callback(mpv, nullptr, nullptr);
    // 2. The render context must be freed before the handle is destroyed (mpv aborts
    //    otherwise), with its GL context current: the widget does both when deleted.
    //    If the main window deleted the widget first, that has happened already.
    delete area;
    // 3. Only now the core.
    mpv_terminate_destroy(mpv);
}

QWidget *MpvPlayer::widget()
{
    return area;
}

void MpvPlayer::setSource(const QString &newSource)
{
    source = newSource;
    decision = decideSource(newSource, QDir::currentPath());
    // Whatever played belongs to the previous source: its end is nobody's business.
    pendingEntries.clear();
    const char *stop[] = {"stop", nullptr};
    mpv_command(mpv, stop);
    if (decision.kind == SourceDecision::Kind::Refused)
        showMessage(tr("不支持的地址类型，拒绝播放：%1").arg(source));
    else
        showMessage({});
}

void MpvPlayer::play()
{
    if (decision.kind != SourceDecision::Kind::LocalFile
        && decision.kind != SourceDecision::Kind::Url)
        return;
    mpv_set_property_string(mpv, "pause", "no");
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
    const int err = mpv_command_ret(mpv, args, &result);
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
    mpv_free_node_contents(&result);
    pendingEntries = {entry};
}

void MpvPlayer::drainEvents()
{
    // A slot connected to endOfStream may delete this player.
    const QPointer<MpvPlayer> self(this);
    while (self) {
        const mpv_event *event = mpv_wait_event(mpv, 0);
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
        reason = tr("播放出错（%1）").arg(QString::fromUtf8(mpv_error_string(mpvError)));
        break;
    }
    qCInfo(lcPlayer) << "cannot play" << source << mpv_error_string(mpvError);
    showMessage(tr("无法播放：%1\n%2").arg(source, reason));
}

void MpvPlayer::showMessage(const QString &text)
{
    if (area)
        area->setMessage(text);
}

#include "mpvplayer.moc"
