// The video of the player area drawn by the GPU: libmpv's OpenGL render API into a
// native child surface of the area, on a render thread of this object's own, with
// hardware decoding handed to OpenGL without a copy where the driver allows it. The
// counterpart of MpvVideo (the software renderer), for machines whose OpenGL is a real
// GPU (see gpuprobe.h).
//
//   mpv (any thread) --update callback--> render thread: render_context_update/render
//                                             into the surface's default framebuffer,
//                                             swapBuffers, report_swap
//   GUI thread: area resized --> surface resized --> the size (mutex) --> render thread
//               surface exposed ------------------> a redraw (mutex) --> render thread
//
// The render thread never waits for the GUI thread, so the destructor may join it.
//
// What the mpv core needs for this path, set before mpv_initialize:
//   vo=libmpv                  the render API draws the video
//   hwdec=auto-safe            hwdecOption(): hardware decoding where known to work
//   gpu-hwdec-interop          left at its default (auto): decoded frames reach OpenGL
//                              without a copy (VAAPI's only in an EGL context: preferEgl)
// The software path decodes with hwdec=auto-copy-safe: frames decoded on a GPU are copied
// back for its renderer.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>

#include <condition_variable>
#include <mutex>

class QOffscreenSurface;
class QOpenGLContext;
class QThread;
class QWidget;
class QWindow;
struct MpvLibrary;
struct mpv_handle;
struct mpv_render_context;

class GlVideo : public QObject
{
    Q_OBJECT
public:
    // GUI thread, after mpv_initialize (with vo=libmpv). Makes the surface inside `area`
    // (below the area's other children, at its size, transparent for mouse and keys,
    // never focused), an OpenGL context and, on the render thread, mpv's render context;
    // then asks mpv for a video output also for sources without video. Null when any of
    // it fails, with the reason (English, for the log) in `error`: the caller falls back
    // to the software renderer. Waits for the render thread to set up, never for a frame.
    static GlVideo *create(const MpvLibrary *library, mpv_handle *handle, QWidget *area, QString *error);

    // Stops the render thread after the frame in flight, then frees mpv's render context
    // (on that thread, with the OpenGL context current) and the surface. The player
    // destroys the mpv handle right after: mpv aborts if a render context outlives it.
    ~GlVideo() override;

    // The native child of the area that shows the video.
    QWidget *surface() const;

    // The value of mpv's `hwdec` option for this path.
    static const char *hwdecOption() { return "auto-safe"; }

    // For main(), before the QApplication: on X11, OpenGL through EGL rather than GLX,
    // unless the user chose (QT_XCB_GL_INTEGRATION). VAAPI, the hardware decoder of
    // Intel and AMD GPUs, hands frames to OpenGL only in an EGL context (without it mpv
    // decodes in software or copies frames back). Qt falls back to GLX by itself when
    // EGL cannot start, and chooses only at the first OpenGL window, so the software
    // path is not touched. Set before any thread starts: setenv is not safe against
    // concurrent readers.
    static void preferEgl();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Surface;
    GlVideo(const MpvLibrary *library, mpv_handle *handle, QWidget *area);
    bool start(QString *error);
    void stop(); // joins the render thread, which frees mpv's render context on its way out
    void renderLoop();
    bool setUp(); // render thread: mpv's render context, the first log line
    // GUI thread, from the surface's events.
    void surfaceChanged(bool exposed); // its size or exposure changed
    void surfaceExists(bool exists); // its native window was created or is about to go

    const MpvLibrary *lib;
    mpv_handle *mpv;
    QWidget *area;
    Surface *window = nullptr; // owned by `container` (then by the top-level window)
    QPointer<QWidget> container; // child of `area`, deleted here
    QOpenGLContext *context = nullptr; // lives on the render thread, deleted there
    // Current on the render thread while the window has no native window (and for the
    // teardown then): mpv's render context needs OpenGL to be freed.
    QOffscreenSurface *fallback = nullptr;
    mpv_render_context *render = nullptr; // render thread only, once set up

    // Shared by the GUI thread, the render thread and mpv's update callback.
    std::mutex mutex;
    std::condition_variable wake; // to the render thread
    std::condition_variable answered; // to the GUI thread: set up, or done with a window
    enum class Setup { Pending, Running, Failed, Ended } state = Setup::Pending;
    QString setupError;
    bool updatePending = true; // mpv announced a change: render_context_update is due
    bool redraw = true; // the surface was exposed: show the last frame again
    bool exposed = false; // shown at least once: until then nothing is swapped
    bool quit = false;
    bool surfaceAlive = true; // the native window exists
    int surfaceChanges = 0; // counts the native window's creations and destructions
    int surfaceChangesSeen = 0; // as far as the render thread has followed them
    QSize size; // the surface's size in device pixels

    QThread *thread = nullptr; // started last, joined first
};
