// Whether this machine draws OpenGL with a real GPU: the choice between libmpv's OpenGL
// render API (with hardware decoding) and its software renderer rests on it. Plain
// EGL, loaded at run time: callable on any thread, no Qt GUI class involved.
#pragma once

#include <QByteArray>

struct GpuProbe
{
    bool hardware = false; // an OpenGL renderer that is not a software rasteriser
    QByteArray renderer; // GL_RENDERER, or why there is none (for the log)
};

// Whether the machine has a DRM render node (/dev/dri/renderD*): without one there is no
// GPU to draw or decode with, and nothing needs to be asked.
bool hasRenderNode();

// Cheap without a GPU: when no DRM render node (/dev/dri/renderD*) exists, answers at
// once without loading any OpenGL library (Mesa's software rasteriser alone would cost
// tens of MiB). Otherwise probeEgl().
GpuProbe probeGpu();

// The EGL probe itself, whatever /dev/dri holds: loads libEGL.so.1, makes a surfaceless
// (or 1x1 pbuffer) context on EGL's default display, reads GL_RENDERER and tears it all
// down. Any failure gives hardware = false with the reason as `renderer`.
GpuProbe probeEgl();

// Whether a GL_RENDERER string names a software rasteriser (llvmpipe, softpipe, swrast,
// "Software Rasterizer").
bool isSoftwareRenderer(const QByteArray &renderer);
