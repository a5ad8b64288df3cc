#include "mpvvideo.h"
#include "mpvlibrary.h"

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
    thread = std::thread([this] { renderLoop(); });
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
}

QImage MpvVideo::frame(QSize size)
{
    const std::lock_guard lock(mutex);
    if (!size.isEmpty() && size != wanted) {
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
//   back (written by mpv) --swap under the mutex--> latest (read by paint)
//
// The frame the GUI thread holds may still be painted after the swap; a buffer is written
// again only once nobody else holds it (QImage::isDetached), else a new one is made.
void MpvVideo::renderLoop()
{
    QImage back;
    QSize shown; // the size of `latest`
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [&] { return quit || updatePending || wanted != shown; });
        if (quit)
            return;
        const bool update = std::exchange(updatePending, false);
        const QSize size = wanted;
        lock.unlock();

        const bool due = update && (lib->render_context_update(render) & MPV_RENDER_UPDATE_FRAME);
        bool rendered = false;
        if (due || size != shown) {
            if (back.size() != size || !back.isDetached())
                back = newFrameBuffer(size);
            if (!back.isNull()) {
                int renderSize[2] = {size.width(), size.height()};
                char format[] = "bgr0";
                size_t stride = size_t(back.bytesPerLine());
                mpv_render_param params[] = {
                    {MPV_RENDER_PARAM_SW_SIZE, renderSize},
                    {MPV_RENDER_PARAM_SW_FORMAT, format},
                    {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                    // bits() of a buffer held by nobody else: no copy
                    {MPV_RENDER_PARAM_SW_POINTER, back.bits()},
                    {MPV_RENDER_PARAM_INVALID, nullptr},
                };
                rendered = lib->render_context_render(render, params) >= 0;
            }
        }

        lock.lock();
        if (rendered) {
            std::swap(latest, back);
            shown = size;
            // To the GUI thread; dropped with this object should it go first.
            QMetaObject::invokeMethod(this, &MpvVideo::onFrameReady, Qt::QueuedConnection);
        } else if (size != shown) {
            shown = size; // failed (no memory?): not tried again until mpv or the size changes
        }
    }
}
