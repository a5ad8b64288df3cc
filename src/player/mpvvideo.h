// The video of the player area: mpv renders each frame into memory with its software
// renderer, on a thread of this object's own, and the area paints the latest finished
// frame. Setting up the scaler for a new size and touching fresh buffers takes some
// 10 ms at a first frame, and a 1080p frame several ms each: none of it on the GUI
// thread.
//
//   mpv (any thread) --update callback--> render thread: render_context_update/render
//                                             | swaps the finished frame in (mutex)
//                                             v queued call
//   GUI thread: area->update() --> paint takes the latest frame (no call into mpv)
//
// Why not OpenGL (a QOpenGLWidget, or a context of our own): the first QOpenGLWidget in a
// window switches the whole window to OpenGL composition, which Qt does by destroying
// and recreating the native window when it is already shown, and creating it up front
// would load OpenGL before the window could show. Either way OpenGL means Mesa, and with
// software rendering (llvmpipe, as under Xvfb) that brings in LLVM: some 50 MiB of
// resident memory for an area that is mostly black.
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>

#include <condition_variable>
#include <mutex>
#include <thread>

class QWidget;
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

    // The latest finished frame, whatever its size: null before the first. Asks the
    // render thread for one at `size` (device pixels) when that differs; the area is
    // updated when it comes. Never calls into mpv.
    QImage frame(QSize size);

private:
    void renderLoop();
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

    std::thread thread; // started last, joined first
};
