#include "mpvvideo.h"
#include "mpvlibrary.h"
#include "x11frames.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QWidget>

#include <cstdlib>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcPlayer)

mpv_render_context *MpvVideo::createRender(const MpvLibrary *lib, mpv_handle *mpv)
{
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context *render = nullptr;
    const int err = lib->render_context_create(&render, mpv, params);
    if (err < 0) {
        qCWarning(lcPlayer) << "mpv render context:" << lib->error_string(err);
        return nullptr;
    }
    // Only now can mpv create its video output, so only now ask it to keep one for
    // audio-only sources. Set earlier, the attempt fails and mpv drops the option.
    lib->set_property_string(mpv, "force-window", "yes");
    return render;
}

namespace {

// A frame buffer for mpv: rows and start aligned to 64 bytes, as mpv's converters
// prefer. Null when memory runs out.
QImage newFrameBuffer(QSize size)
{
    const qsizetype stride = (qsizetype(size.width()) * 4 + 63) / 64 * 64;
    void *pixels = std::aligned_alloc(64, size_t(stride * size.height()));
    if (!pixels)
        return {};
    // "bgr0" in memory is 0x??RRGGBB read as a 32-bit word on little-endian
    // machines: RGB32, whose top byte Qt does not read.
    return QImage(static_cast<uchar *>(pixels), size.width(), size.height(), stride, QImage::Format_RGB32,
                  [](void *data) { std::free(data); }, pixels);
}

} // namespace

// The video's native window, kept over the whole area. Qt paints nothing into it (the
// render thread puts the frames); an expose only asks for the last frame again. Mouse
// events pass on to the area, which sends them to mpv, and it never takes the focus.
class VideoSurface : public QWidget
{
public:
    VideoSurface(MpvVideo *video, QWidget *area)
        : QWidget(area)
        , video(video)
    {
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_PaintOnScreen);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
        // Moves reach this widget (and pass on, unhandled) as they reached the area.
        setMouseTracking(true);
        // Not a child the pointer is on: a double-click on the video is one on the area
        // (full screen), not on a control over it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(QStringLiteral("视频画面"));
        setGeometry(area->rect());
        area->installEventFilter(this);
    }

    QPaintEngine *paintEngine() const override { return nullptr; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::WinIdChange)
            video->surfaceChanged(true);
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent *) override { video->surfaceChanged(true); }
    void resizeEvent(QResizeEvent *) override { video->surfaceChanged(false); }

private:
    MpvVideo *video;
};

MpvVideo::MpvVideo(const MpvLibrary *library, mpv_render_context *render, QWidget *area)
    : QObject(area)
    , lib(library)
    , area(area)
    , render(render)
    , wanted(areaSize())
{
    // Called from mpv's threads (and at once, from within this call): only wakes the
    // render thread, which asks mpv what changed.
    lib->render_context_set_update_callback(
        render,
        [](void *data) {
            auto *self = static_cast<MpvVideo *>(data);
            {
                const std::lock_guard lock(self->mutex);
                self->updatePending = true;
            }
            self->wake.notify_one();
        },
        this);
    openSurface();
    thread = std::thread([this] { renderLoop(); });
}

void MpvVideo::openSurface()
{
    auto *x11App = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !x11App
        || qgetenv("TAVRIN_VIDEO") == "image")
        return;
    auto *surface = new VideoSurface(this, area);
    surface->lower(); // under the area's message and controls
    x11 = X11Frames::open(x11App->connection(), uint32_t(surface->winId()));
    if (!x11) {
        delete surface;
        return;
    }
    surfaceWidget = surface;
    surface->show();
    surfaceChanged(true);
}

// GUI thread: the surface was resized, exposed or recreated.
void MpvVideo::surfaceChanged(bool expose)
{
    if (!surfaceWidget)
        return;
    const qreal ratio = surfaceWidget->devicePixelRatioF();
    const QSize size(qMax(1, int(surfaceWidget->width() * ratio)), qMax(1, int(surfaceWidget->height() * ratio)));
    const auto id = uint32_t(surfaceWidget->internalWinId());
    {
        const std::lock_guard lock(mutex);
        wanted = size;
        window = id;
        exposed = exposed || expose;
    }
    wake.notify_one();
}

MpvVideo::~MpvVideo()
{
    // The order matters. The render thread ends first, after the frame it may be
    // rendering: mpv allows one render call at a time, and none after the free. Then
    // the callback goes (it would otherwise reach a deleted object), and the context is
    // freed before the player destroys the handle: mpv aborts otherwise. The thread never
    // waits for the GUI thread (frames reach it by queued calls), so the join cannot
    // deadlock.
    {
        const std::lock_guard lock(mutex);
        quit = true;
    }
    wake.notify_one();
    thread.join();
    lib->render_context_set_update_callback(render, nullptr, nullptr);
    lib->render_context_free(render);
    // Nothing puts frames into its window any more.
    delete surfaceWidget;
}

QImage MpvVideo::frame(QSize size)
{
    const std::lock_guard lock(mutex);
    if (!surfaceWidget && !size.isEmpty() && size != wanted) {
        wanted = size;
        wake.notify_one();
    }
    return latest; // shared, not copied: the render thread never writes into it again
}

QSize MpvVideo::areaSize() const
{
    const qreal ratio = area->devicePixelRatioF();
    return QSize(qMax(1, int(area->width() * ratio)), qMax(1, int(area->height() * ratio)));
}

// GUI thread, queued by the render thread after each finished frame.
void MpvVideo::onFrameReady()
{
    if (area->isVisible() && !area->window()->isMinimized()) {
        area->update();
        return;
    }
    // Nobody paints a hidden area, yet mpv's video output waits for each frame to be
    // rendered before it shows the next: the render thread goes on unseen, at the
    // area's own size.
    const QSize size = areaSize();
    const std::lock_guard lock(mutex);
    if (size != wanted) {
        wanted = size;
        wake.notify_one();
    }
}

// The render thread: the only caller of render_context_update and _render while it runs.
//
// Into the area's image:
//   back (written by mpv) --swap under the mutex--> latest (read by paint)
// The frame the GUI thread holds may still be painted after the swap; a buffer is written
// again only once nobody else holds it (QImage::isDetached), else a new one is made.
//
// Into the surface: the next of X11Frames' two segments, then put into the window.
void MpvVideo::renderLoop()
{
    QImage back;
    QSize shown; // the size of the frame last finished
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [&] { return quit || updatePending || wanted != shown || exposed; });
        if (quit)
            return;
        const bool update = std::exchange(updatePending, false);
        const bool again = std::exchange(exposed, false);
        const QSize size = wanted;
        const uint32_t target = window;
        lock.unlock();

        const bool due = update && (lib->render_context_update(render) & MPV_RENDER_UPDATE_FRAME);
        bool rendered = false;
        if ((due || size != shown) && x11) {
            size_t stride = 0;
            uchar *pixels = x11->next(size, &stride);
            rendered = pixels && renderInto(pixels, size, stride);
            if (rendered)
                x11->show(target);
        } else if (due || size != shown) {
            if (back.size() != size || !back.isDetached())
                back = newFrameBuffer(size);
            // bits() of a buffer held by nobody else: no copy
            rendered = !back.isNull() && renderInto(back.bits(), size, size_t(back.bytesPerLine()));
        } else if (again && x11) {
            x11->showAgain(target);
        }

        lock.lock();
        if (rendered && !x11) {
            std::swap(latest, back);
            // To the GUI thread; dropped with this object should it go first.
            QMetaObject::invokeMethod(this, &MpvVideo::onFrameReady, Qt::QueuedConnection);
        }
        // Failed (no memory?): not tried again until mpv or the size changes.
        shown = size;
    }
}

bool MpvVideo::renderInto(uchar *pixels, QSize size, size_t stride)
{
    int renderSize[2] = {size.width(), size.height()};
    char format[] = "bgr0";
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, renderSize},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, pixels},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    return lib->render_context_render(render, params) >= 0;
}
