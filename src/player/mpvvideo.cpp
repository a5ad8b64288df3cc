#include "mpvvideo.h"
#include "mpvlibrary.h"

#include <QLoggingCategory>
#include <QWidget>

#include <cstdlib>

Q_DECLARE_LOGGING_CATEGORY(lcPlayer)

MpvVideo::MpvVideo(const MpvLibrary *library, mpv_handle *handle, QWidget *area)
    : QObject(area)
    , lib(library)
    , mpv(handle)
    , area(area)
{
}

MpvVideo::~MpvVideo()
{
    // Before the player destroys the handle: mpv aborts otherwise.
    if (render) {
        lib->render_context_set_update_callback(render, nullptr, nullptr);
        lib->render_context_free(render);
    }
}

bool MpvVideo::start()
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

QImage MpvVideo::frame(QSize size)
{
    if (render && (stale || size != image.size()) && !size.isEmpty()) {
        renderFrame(size);
        stale = false;
    }
    return image;
}

void MpvVideo::onRenderUpdate()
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

void MpvVideo::renderFrame(QSize size)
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
