// The video of the player area: mpv renders each frame into memory with its software
// renderer, and the area paints it.
//
// Why not OpenGL (a QOpenGLWidget, or a context of our own): the first QOpenGLWidget in a
// window switches the whole window to OpenGL composition, which Qt does by destroying
// and recreating the native window when it is already shown, and creating it up front
// would load OpenGL before the window could show. Either way OpenGL means Mesa, and with
// software rendering (llvmpipe, as under Xvfb) that brings in LLVM: some 50 MiB of
// resident memory for an area that mostly shows the controller over black.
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
    MpvVideo(const MpvLibrary *library, mpv_handle *handle, QWidget *area);
    ~MpvVideo() override;

    // Creates mpv's render context; false (logged) when that fails, in which case mpv
    // plays sound only.
    bool start();

    // The latest frame at `size`, rendered now if mpv has a newer one or the size
    // changed. Null before the first frame.
    QImage frame(QSize size);

private:
    void onRenderUpdate();
    void renderFrame(QSize size);

    const MpvLibrary *lib;
    mpv_handle *mpv; // outlives this object: the player deletes the area before the handle
    QWidget *area;
    mpv_render_context *render = nullptr;
    QImage image; // mpv's target: written by render_context_render only
    bool stale = true;
};
