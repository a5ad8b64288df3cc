// The video of the player area: mpv renders each frame into memory with its software
// renderer, and the area paints it.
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

    // Takes over `render` and paints its frames into `area`.
    MpvVideo(const MpvLibrary *library, mpv_render_context *render, QWidget *area);
    ~MpvVideo() override;

    // The latest frame at `size`, rendered now if mpv has a newer one or the size
    // changed. Null before the first frame.
    QImage frame(QSize size);

private:
    void onRenderUpdate();
    void renderFrame(QSize size);

    const MpvLibrary *lib;
    QWidget *area;
    // Of a core that outlives this object: the player deletes the area before the handle.
    mpv_render_context *render;
    QImage image; // mpv's target: written by render_context_render only
    bool stale = true;
};
