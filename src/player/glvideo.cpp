#include "glvideo.h"
#include "mpvlibrary.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPlatformSurfaceEvent>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <QtGui/qopenglcontext_platform.h>

#include <mpv/render_gl.h>

#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcPlayer)

// The native window the video is drawn into. Its events arrive on the GUI thread; the
// render thread only draws into it and swaps.
class GlVideo::Surface : public QWindow
{
public:
    explicit Surface(GlVideo *owner) : owner(owner) {}
    // The window may go before the GlVideo: with the top-level window, which becomes its
    // QObject parent once it is embedded. Drawing stops first either way.
    ~Surface() override
    {
        if (owner)
            owner->stop();
    }
    GlVideo *owner; // null once drawing has stopped

protected:
    void exposeEvent(QExposeEvent *) override
    {
        if (owner)
            owner->surfaceChanged(isExposed());
    }
    void resizeEvent(QResizeEvent *) override
    {
        if (owner)
            owner->surfaceChanged(false);
    }
    bool event(QEvent *event) override
    {
        // Qt destroys and recreates the native window when flags change or the window
        // moves to another parent: the render thread lets go of it meanwhile.
        if (event->type() == QEvent::PlatformSurface && owner) {
            const auto type = static_cast<QPlatformSurfaceEvent *>(event)->surfaceEventType();
            owner->surfaceExists(type == QPlatformSurfaceEvent::SurfaceCreated);
        }
        return QWindow::event(event);
    }
};

void GlVideo::preferEgl()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "xcb_egl");
}

GlVideo::GlVideo(const MpvLibrary *library, mpv_handle *handle, QWidget *area)
    : QObject(area)
    , lib(library)
    , mpv(handle)
    , area(area)
{
}

GlVideo *GlVideo::create(const MpvLibrary *library, mpv_handle *handle, QWidget *area, QString *error)
{
    // A render thread of our own needs a platform that lets a context be current on a
    // thread other than the GUI thread (xcb with GLX or EGL, and Wayland, do).
    if (!QOpenGLContext::supportsThreadedOpenGL()) {
        *error = QStringLiteral("this platform does not render OpenGL on other threads");
        return nullptr;
    }
    // Made before the surface, so that it goes before it when the area is deleted.
    auto *video = new GlVideo(library, handle, area);
    if (!video->start(error)) {
        delete video;
        return nullptr;
    }
    return video;
}

bool GlVideo::start(QString *error)
{
    QSurfaceFormat format;
    // mpv times the frames itself; a swap that waited for the display would also block
    // the render thread for good while the window is hidden or minimised.
    format.setSwapInterval(0);
    format.setDepthBufferSize(0);
    format.setStencilBufferSize(0);

    window = new Surface(this);
    window->setSurfaceType(QSurface::OpenGLSurface);
    window->setFormat(format);
    // Mouse and keys go to the area below (its cursor, its double click, mpv's on-screen
    // controller): the surface takes no input at all.
    window->setFlag(Qt::WindowTransparentForInput);
    window->create();
    container = QWidget::createWindowContainer(window, area);
    // The container's own native window, around the surface's, still receives the
    // pointer: its events go unhandled and so on to the area, moves included.
    container->setMouseTracking(true);
    // Not a child the pointer is on: a double-click on the video is one on the area (full
    // screen), not on a control over it.
    container->setAttribute(Qt::WA_TransparentForMouseEvents);
    container->setFocusPolicy(Qt::NoFocus);
    container->setAccessibleName(QStringLiteral("视频画面"));
    container->setGeometry(area->rect());
    container->lower(); // below the area's own children (messages, controls)
    container->show();
    area->installEventFilter(this);
    if (!window->handle()) {
        *error = QStringLiteral("cannot create a native OpenGL window");
        return false;
    }

    context = new QOpenGLContext;
    context->setFormat(format);
    if (!context->create()) {
        *error = QStringLiteral("cannot create an OpenGL context");
        return false;
    }
    fallback = new QOffscreenSurface;
    fallback->setFormat(context->format());
    fallback->create();
    {
        const std::lock_guard lock(mutex);
        const qreal ratio = window->devicePixelRatio();
        size = QSize(qMax(1, qRound(window->width() * ratio)), qMax(1, qRound(window->height() * ratio)));
        exposed = window->isExposed();
    }

    thread = QThread::create([this] { renderLoop(); });
    thread->setObjectName(QStringLiteral("GlVideo"));
    context->moveToThread(thread); // made current and deleted there
    thread->start();

    std::unique_lock lock(mutex);
    answered.wait(lock, [this] { return state != Setup::Pending; });
    if (state == Setup::Failed) {
        *error = setupError;
        return false;
    }
    return true;
}

GlVideo::~GlVideo()
{
    stop();
    delete container; // and the window with it, unless it went first
}

void GlVideo::stop()
{
    // The order matters. The render thread ends first, after the frame in flight, and on
    // its way out unsets mpv's update callback (which would reach a deleted object) and
    // frees the render context with the OpenGL context current: mpv aborts when a
    // render context outlives the handle, and the player destroys the handle right
    // after the area. Only then may the window go. The render thread never waits for
    // the GUI thread, so joining it cannot deadlock.
    if (thread) {
        {
            const std::lock_guard lock(mutex);
            quit = true;
        }
        wake.notify_one();
        thread->wait();
        delete std::exchange(thread, nullptr);
    } else {
        delete std::exchange(context, nullptr); // never moved to a thread
    }
    delete std::exchange(fallback, nullptr);
    if (window)
        std::exchange(window, nullptr)->owner = nullptr;
}

QWidget *GlVideo::surface() const
{
    return container;
}

bool GlVideo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == area && event->type() == QEvent::Resize && container)
        container->setGeometry(area->rect());
    return QObject::eventFilter(watched, event);
}

void GlVideo::surfaceChanged(bool nowExposed)
{
    const qreal ratio = window->devicePixelRatio();
    const QSize pixels(qMax(1, qRound(window->width() * ratio)), qMax(1, qRound(window->height() * ratio)));
    {
        const std::lock_guard lock(mutex);
        size = pixels;
        if (nowExposed) {
            exposed = true;
            redraw = true;
        }
    }
    wake.notify_one();
}

void GlVideo::surfaceExists(bool exists)
{
    std::unique_lock lock(mutex);
    surfaceAlive = exists;
    const int change = ++surfaceChanges;
    redraw = true;
    wake.notify_one();
    // Before the native window goes, the render thread lets go of it (after the frame
    // in flight). A render thread that is not running holds nothing.
    if (!exists)
        answered.wait(lock, [&] { return state != Setup::Running || surfaceChangesSeen >= change; });
}

// Render thread: makes the context current on the window and creates mpv's render
// context there.
bool GlVideo::setUp()
{
    const auto fail = [this](const QString &why) {
        const std::lock_guard lock(mutex);
        setupError = why;
        return false;
    };
    if (!context->makeCurrent(window))
        return fail(QStringLiteral("cannot make the OpenGL context current"));

    mpv_opengl_init_params init{};
    init.get_proc_address = [](void *data, const char *name) -> void * {
        return reinterpret_cast<void *>(static_cast<QOpenGLContext *>(data)->getProcAddress(name));
    };
    init.get_proc_address_ctx = context;
    int advanced = 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
        {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
        // Where hardware decoding meets the display: VAAPI and VDPAU use the X
        // connection. On Wayland Qt 6.4 has no public way to its wl_display; mpv then
        // opens the DRM render node itself for VAAPI.
        {MPV_RENDER_PARAM_INVALID, nullptr},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        params[3] = {MPV_RENDER_PARAM_X11_DISPLAY, x11->display()};

    mpv_render_context *created = nullptr;
    const int err = lib->render_context_create(&created, mpv, params);
    if (err < 0)
        return fail(QStringLiteral("mpv render context: %1").arg(QString::fromUtf8(lib->error_string(err))));
    render = created;
    // Called from mpv's threads (and at once, from within this call): only wakes the
    // render thread, which asks mpv what changed.
    lib->render_context_set_update_callback(
        render,
        [](void *data) {
            auto *self = static_cast<GlVideo *>(data);
            {
                const std::lock_guard lock(self->mutex);
                self->updatePending = true;
            }
            self->wake.notify_one();
        },
        this);

    QOpenGLFunctions *gl = context->functions();
    const auto text = [gl](GLenum name) {
        const GLubyte *value = gl->glGetString(name);
        return value ? QByteArray(reinterpret_cast<const char *>(value)) : QByteArray("?");
    };
    const char *api = context->nativeInterface<QNativeInterface::QEGLContext>() ? "EGL" : "GLX";
    qCInfo(lcPlayer).noquote() << "video through OpenGL:" << text(GL_RENDERER) << "|" << text(GL_VERSION) << "|"
                               << api;
    return true;
}

// The render thread: the only caller of render_context_update and _render.
void GlVideo::renderLoop()
{
    const bool ready = setUp();
    {
        const std::lock_guard lock(mutex);
        state = ready ? Setup::Running : Setup::Failed;
    }
    answered.notify_all();
    if (ready) {
        // Only now can mpv create its video output, so only now ask it to keep one for
        // audio-only sources (see MpvVideo::createRender). It waits for the core, which
        // never waits for this thread before a video output exists.
        lib->set_property_string(mpv, "force-window", "yes");

        bool onWindow = true; // the context is current on the window (else on `fallback`)
        QSize shown; // the size of the last frame drawn
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] {
                return quit || updatePending || redraw || size != shown || surfaceChanges != surfaceChangesSeen;
            });
            if (quit)
                break;
            if (surfaceChanges != surfaceChangesSeen) {
                const bool alive = surfaceAlive;
                const int change = surfaceChanges;
                lock.unlock();
                onWindow = alive && context->makeCurrent(window);
                if (!onWindow)
                    context->makeCurrent(fallback);
                lock.lock();
                surfaceChangesSeen = change;
                answered.notify_all();
                continue;
            }
            const bool update = std::exchange(updatePending, false);
            const bool again = std::exchange(redraw, false);
            const QSize target = size;
            const bool visible = exposed;
            lock.unlock();

            const bool due = update && (lib->render_context_update(render) & MPV_RENDER_UPDATE_FRAME);
            if (onWindow && (due || again || target != shown)) {
                // The window's own framebuffer, in device pixels; OpenGL counts rows
                // from the bottom.
                mpv_opengl_fbo fbo{int(context->defaultFramebufferObject()), target.width(), target.height(), 0};
                int flip = 1;
                mpv_render_param params[] = {
                    {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                    {MPV_RENDER_PARAM_FLIP_Y, &flip},
                    {MPV_RENDER_PARAM_INVALID, nullptr},
                };
                lib->render_context_render(render, params);
                // mpv's video output waits for each frame to be rendered, seen or not;
                // a window never shown yet has nothing to swap to.
                if (visible) {
                    context->swapBuffers(window);
                    lib->render_context_report_swap(render);
                }
                shown = target;
            }
            lock.lock();
        }
        lock.unlock();
        lib->render_context_set_update_callback(render, nullptr, nullptr);
        lib->render_context_free(render);
    }
    context->doneCurrent();
    delete std::exchange(context, nullptr); // on the thread it belongs to
    {
        const std::lock_guard lock(mutex);
        state = Setup::Ended;
    }
    answered.notify_all();
}
