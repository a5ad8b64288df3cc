// The video's frames shown on X11 with one copy less: mpv's software renderer writes each
// frame straight into memory shared with the X server (MIT-SHM), and the server copies it
// into the video's own native window. Painted through Qt instead, every frame was copied
// once more into the window's buffer, and the server copied it twice (into Qt's pixmap,
// then into the window).
//
// Two segments, so that mpv renders the next frame while the server still reads the one
// before; a segment is written again only once the server has finished with it.
//
// Used only by the render thread, after open() on the GUI thread. It shares Qt's xcb
// connection (xcb is thread-safe) and waits only for the replies of its own requests.
#pragma once

#include <QSize>

#include <cstdint>
#include <memory>

struct xcb_connection_t;

class X11Frames
{
public:
    // Null, with the reason logged, unless frames can go this way into `window`: the
    // display shares memory with this process (not a remote display) and the window's
    // pixels are 32-bit words of 0x00RRGGBB in this machine's byte order ("bgr0").
    static std::unique_ptr<X11Frames> open(xcb_connection_t *connection, uint32_t window);
    ~X11Frames();
    X11Frames(const X11Frames &) = delete;
    X11Frames &operator=(const X11Frames &) = delete;

    // Memory for the next frame at `size` (device pixels), 4 bytes a pixel and `*stride`
    // bytes a row, once the server no longer reads it; null when none can be had.
    uchar *next(QSize size, size_t *stride);
    // Puts the frame just written into `window` at its top left corner; it stays the
    // frame that showAgain() puts.
    void show(uint32_t window);
    // The last frame shown, again: the window was exposed or recreated.
    void showAgain(uint32_t window);

private:
    struct Segment;
    explicit X11Frames(xcb_connection_t *connection);
    bool put(Segment &segment, uint32_t window);
    void release(Segment &segment);

    xcb_connection_t *connection;
    uint32_t gc = 0; // for every window of the same screen and depth
    uint8_t depth = 24;
    std::unique_ptr<Segment> segments[2];
    int written = 0; // the segment next() handed out last
    int shown = -1; // the segment put last, -1 before the first
};
