// The video of the player area: mpv renders each frame into memory with its software
// renderer, on a thread of this object's own. Setting up the scaler for a new size and
// touching fresh buffers takes some 10 ms at a first frame, and a 1080p frame several ms
// each: none of it on the GUI thread. Where the frames go:
//
// - On X11 (with shared memory, as on any local display): into a native window of the
//   video's own over the area, straight from memory the X server shares (X11Frames).
//   The GUI thread takes no part in a frame at all.
//
//     mpv (any thread) --update callback--> render thread: render_context_update/render
//                                              | into shared memory, then a put
//                                              v
//                                           X server --> the video's window
//
// - Otherwise (Wayland, offscreen, a remote display): the area paints the latest
//   finished frame.
//
//     mpv (any thread) --update callback--> render thread: render_context_update/render
//                                              | swaps the finished frame in (mutex)
//                                              v queued call
//     GUI thread: area->update() --> paint takes the latest frame (no call into mpv)
//
// TAVRIN_VIDEO=image in the environment keeps the second way on X11 too (to compare).
//
// Machines whose OpenGL is a real GPU draw with GlVideo instead (see gpuprobe.h). Without
// one, OpenGL means Mesa's software rasteriser: LLVM, some 50 MiB of resident memory, and
// more CPU per frame than this renderer.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class QWidget;
class X11Frames;
struct MpvLibrary;
struct mpv_handle;
struct mpv_render_context;

class MpvVideo : public QObject
{
    Q_OBJECT
public:
    // Creates mpv's render context, and then asks for a video output also for sources
    // without video (mpv's on-screen messages on a dark area); null (logged) when that fails, in
    // which case mpv plays sound only. Both wait for the core: the player calls this on
    // its starter thread, before any other render call (they must not overlap).
    static mpv_render_context *createRender(const MpvLibrary *library, mpv_handle *handle);

    // Takes over `render` and paints its frames into `area`; from now on only the render
    // thread calls into `render`, until the destructor has joined it.
    MpvVideo(const MpvLibrary *library, mpv_render_context *render, QWidget *area);
    // Waits for a frame being rendered, then frees the render context.
    ~MpvVideo() override;

    // The video's own native window over the area (a child of it, under its other
    // children), or null when the area paints the frames itself.
    QWidget *surface() const { return surfaceWidget.data(); }

    // The latest finished frame, whatever its size: null before the first. Asks the
    // render thread for one at `size` (device pixels) when that differs; the area is
    // updated when it comes. Never calls into mpv.
    QImage frame(QSize size);

private:
    friend class VideoSurface;
    void openSurface();
    void surfaceChanged(bool exposed);
    void renderLoop();
    bool renderInto(uchar *pixels, QSize size, size_t stride);
    void onFrameReady();
    QSize areaSize() const;

    const MpvLibrary *lib;
    QWidget *area;
    // Of a core that outlives this object: the player deletes the area before the handle.
    mpv_render_context *render;

    // Shared by the GUI thread, the render thread and mpv's update callback.
    std::mutex mutex;
    std::condition_variable wake;
    bool updatePending = true; // mpv announced a change: render_context_update is due
    bool quit = false;
    QSize wanted; // the size the area last asked for
    QImage latest; // the latest finished frame; only replaced, never written to
    uint32_t window = 0; // the surface's native window
    bool exposed = false; // it wants the last frame again

    // A child of the area (which may delete it first, with its other children); null
    // when the area paints.
    QPointer<QWidget> surfaceWidget;
    std::unique_ptr<X11Frames> x11; // the render thread's, while it runs

    std::thread thread; // started last, joined first
};
