#include "x11frames.h"

#include <QLoggingCategory>
#include <QtEndian>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>

Q_DECLARE_LOGGING_CATEGORY(lcPlayer)

struct X11Frames::Segment
{
    void *memory = nullptr;
    uint32_t id = 0; // the server's name for it; 0 when there is none
    QSize size;
    size_t stride = 0;
    bool read = false; // a put from it may still be under way: `cookie` tells
    xcb_void_cookie_t cookie{};
};

namespace {

// Errors of checked requests are ours to free.
bool succeeded(xcb_connection_t *connection, xcb_void_cookie_t cookie)
{
    xcb_generic_error_t *error = xcb_request_check(connection, cookie);
    std::free(error);
    return !error;
}

// Whether the pixels of `window` are 32-bit words of 0x00RRGGBB in this machine's byte
// order, the layout of mpv's "bgr0"; its depth, for the puts.
bool takesBgr0(xcb_connection_t *connection, uint32_t window, uint8_t *depth)
{
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(
        connection, xcb_get_geometry(connection, window), nullptr);
    xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr);
    bool fits = false;
    if (geometry && attributes) {
        *depth = geometry->depth;
        const xcb_setup_t *setup = xcb_get_setup(connection);
        const bool sameOrder = (setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST)
                               == (QSysInfo::ByteOrder == QSysInfo::LittleEndian);
        bool words = false;
        for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem; xcb_format_next(&format)) {
            if (format.data->depth == geometry->depth)
                words = format.data->bits_per_pixel == 32;
        }
        bool rgb = false;
        for (auto screen = xcb_setup_roots_iterator(setup); screen.rem; xcb_screen_next(&screen)) {
            for (auto depths = xcb_screen_allowed_depths_iterator(screen.data); depths.rem;
                 xcb_depth_next(&depths)) {
                for (auto visual = xcb_depth_visuals_iterator(depths.data); visual.rem;
                     xcb_visualtype_next(&visual)) {
                    if (visual.data->visual_id == attributes->visual)
                        rgb = visual.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR
                              && visual.data->red_mask == 0xff0000 && visual.data->green_mask == 0xff00
                              && visual.data->blue_mask == 0xff;
                }
            }
        }
        // 24 bits: a window of depth 32 would take mpv's unused byte as its alpha.
        fits = sameOrder && words && rgb && geometry->depth == 24;
    }
    std::free(geometry);
    std::free(attributes);
    return fits;
}

} // namespace

X11Frames::X11Frames(xcb_connection_t *connection)
    : connection(connection)
    , segments{std::make_unique<Segment>(), std::make_unique<Segment>()}
{
}

std::unique_ptr<X11Frames> X11Frames::open(xcb_connection_t *connection, uint32_t window)
{
    if (!connection || !window)
        return nullptr;
    const xcb_query_extension_reply_t *shm = xcb_get_extension_data(connection, &xcb_shm_id);
    if (!shm || !shm->present) {
        qCInfo(lcPlayer) << "video through Qt: the display has no MIT-SHM";
        return nullptr;
    }
    std::unique_ptr<X11Frames> frames(new X11Frames(connection));
    if (!takesBgr0(connection, window, &frames->depth)) {
        qCInfo(lcPlayer) << "video through Qt: the window's pixels are not 24-bit RGB words";
        return nullptr;
    }
    // A remote display cannot attach our memory: find out now, with a first segment.
    size_t stride = 0;
    if (!frames->next(QSize(16, 16), &stride)) {
        qCInfo(lcPlayer) << "video through Qt: no memory shared with the display";
        return nullptr;
    }
    frames->gc = xcb_generate_id(connection);
    const uint32_t noExposures = 0;
    xcb_create_gc(connection, frames->gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    return frames;
}

X11Frames::~X11Frames()
{
    for (auto &segment : segments)
        release(*segment);
    if (gc)
        xcb_free_gc(connection, gc);
    xcb_flush(connection);
}

void X11Frames::release(Segment &segment)
{
    if (segment.read)
        succeeded(connection, segment.cookie);
    segment.read = false;
    if (segment.id)
        xcb_shm_detach(connection, segment.id);
    if (segment.memory)
        shmdt(segment.memory);
    segment = Segment();
}

uchar *X11Frames::next(QSize size, size_t *stride)
{
    // Not the one on the screen: showAgain() may still need it.
    written = shown == 0 ? 1 : 0;
    Segment &segment = *segments[written];
    if (segment.read) {
        succeeded(connection, segment.cookie); // the server has read it
        segment.read = false;
    }
    if (segment.size != size || !segment.memory) {
        release(segment);
        const size_t rowBytes = (size_t(size.width()) * 4 + 63) / 64 * 64;
        const size_t bytes = rowBytes * size_t(size.height());
        const int shmId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (shmId < 0)
            return nullptr;
        void *memory = shmat(shmId, nullptr, 0);
        bool attached = false;
        uint32_t id = 0;
        if (memory != reinterpret_cast<void *>(-1)) {
            id = xcb_generate_id(connection);
            // Read-only for the server: it only ever reads frames.
            attached = succeeded(connection, xcb_shm_attach_checked(connection, id, uint32_t(shmId), 1));
        }
        // Marked for removal once both sides have it, so that nothing is left behind
        // should the program be killed.
        shmctl(shmId, IPC_RMID, nullptr);
        if (!attached) {
            if (memory != reinterpret_cast<void *>(-1))
                shmdt(memory);
            return nullptr;
        }
        segment.memory = memory;
        segment.id = id;
        segment.size = size;
        segment.stride = rowBytes;
    }
    *stride = segment.stride;
    return static_cast<uchar *>(segment.memory);
}

bool X11Frames::put(Segment &segment, uint32_t window)
{
    if (!segment.memory || !window)
        return false;
    if (segment.read)
        succeeded(connection, segment.cookie);
    // A window Qt has just destroyed makes the put fail on the server: the error is
    // collected with the cookie and dropped.
    segment.cookie = xcb_shm_put_image_checked(
        connection, window, gc, uint16_t(segment.stride / 4), uint16_t(segment.size.height()), 0, 0,
        uint16_t(segment.size.width()), uint16_t(segment.size.height()), 0, 0, depth,
        XCB_IMAGE_FORMAT_Z_PIXMAP, 0, segment.id, 0);
    segment.read = true;
    xcb_flush(connection);
    return true;
}

void X11Frames::show(uint32_t window)
{
    if (put(*segments[written], window))
        shown = written;
}

void X11Frames::showAgain(uint32_t window)
{
    if (shown >= 0)
        put(*segments[shown], window);
}
