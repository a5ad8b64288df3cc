#include "gpuprobe.h"

#include <QDir>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <dlfcn.h>

#include <cstring>

namespace {

// The few EGL functions the probe calls, looked up in a library loaded for the purpose.
struct Egl
{
    PFNEGLGETPROCADDRESSPROC getProcAddress = nullptr;
    PFNEGLQUERYSTRINGPROC queryString = nullptr;
    PFNEGLGETDISPLAYPROC getDisplay = nullptr;
    PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay = nullptr; // EGL_EXT_platform_base
    PFNEGLINITIALIZEPROC initialize = nullptr;
    PFNEGLTERMINATEPROC terminate = nullptr;
    PFNEGLBINDAPIPROC bindApi = nullptr;
    PFNEGLCHOOSECONFIGPROC chooseConfig = nullptr;
    PFNEGLCREATECONTEXTPROC createContext = nullptr;
    PFNEGLDESTROYCONTEXTPROC destroyContext = nullptr;
    PFNEGLCREATEPBUFFERSURFACEPROC createPbufferSurface = nullptr;
    PFNEGLDESTROYSURFACEPROC destroySurface = nullptr;
    PFNEGLMAKECURRENTPROC makeCurrent = nullptr;
    PFNEGLRELEASETHREADPROC releaseThread = nullptr;

    template <typename Function>
    bool get(const char *name, Function &function)
    {
        function = reinterpret_cast<Function>(getProcAddress(name));
        return function != nullptr;
    }
};

bool hasExtension(const char *list, const char *name)
{
    if (!list)
        return false;
    const size_t length = std::strlen(name);
    for (const char *at = list; (at = std::strstr(at, name)); at += length) {
        const bool starts = at == list || at[-1] == ' ';
        const bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends)
            return true;
    }
    return false;
}

GpuProbe failed(const char *why)
{
    return {false, QByteArray(why)};
}

// Everything made along the way, undone in reverse order whatever happens.
struct Session
{
    const Egl &egl;
    EGLDisplay display = EGL_NO_DISPLAY;
    bool ownDisplay = false; // a surfaceless display, which nobody else in the process uses
    bool initialised = false;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
    bool current = false;

    ~Session()
    {
        if (current)
            egl.makeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (surface != EGL_NO_SURFACE)
            egl.destroySurface(display, surface);
        if (context != EGL_NO_CONTEXT)
            egl.destroyContext(display, context);
        // eglTerminate on the default display could pull it from under another user
        // of the same process (Qt's EGL integration shares it); a surfaceless display
        // of our own is ours alone.
        if (initialised && ownDisplay)
            egl.terminate(display);
        if (egl.releaseThread)
            egl.releaseThread();
    }
};

GpuProbe probeWith(const Egl &egl)
{
    Session session{egl};
    const char *clientExtensions = egl.queryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    // Surfaceless first: it needs no window system at all (and so works on any thread,
    // with or without an X server or Wayland compositor).
    if (egl.getPlatformDisplay && hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        session.display = egl.getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        session.ownDisplay = session.display != EGL_NO_DISPLAY;
        if (session.display != EGL_NO_DISPLAY && !egl.initialize(session.display, nullptr, nullptr)) {
            session.display = EGL_NO_DISPLAY;
            session.ownDisplay = false;
        }
    }
    if (session.display == EGL_NO_DISPLAY) {
        session.display = egl.getDisplay(EGL_DEFAULT_DISPLAY);
        if (session.display == EGL_NO_DISPLAY || !egl.initialize(session.display, nullptr, nullptr))
            return failed("no EGL display");
    }
    session.initialised = true;

    const bool surfaceless
        = hasExtension(egl.queryString(session.display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
    // Desktop OpenGL first (what Qt and mpv use), OpenGL ES where only that exists.
    struct Api
    {
        EGLenum api;
        EGLint renderable;
    };
    EGLConfig config = nullptr;
    for (const Api api : {Api{EGL_OPENGL_API, EGL_OPENGL_BIT}, Api{EGL_OPENGL_ES_API, EGL_OPENGL_ES2_BIT}}) {
        const EGLint configAttributes[] = {
            EGL_SURFACE_TYPE, surfaceless ? 0 : EGL_PBUFFER_BIT,
            EGL_RENDERABLE_TYPE, api.renderable,
            EGL_RED_SIZE, 1, EGL_GREEN_SIZE, 1, EGL_BLUE_SIZE, 1,
            EGL_NONE,
        };
        EGLint configs = 0;
        if (egl.bindApi(api.api) && egl.chooseConfig(session.display, configAttributes, &config, 1, &configs)
            && configs > 0)
            break;
        config = nullptr;
    }
    if (!config)
        return failed("no EGL configuration for OpenGL");
    session.context = egl.createContext(session.display, config, EGL_NO_CONTEXT, nullptr);
    if (session.context == EGL_NO_CONTEXT)
        return failed("no EGL context");
    if (!surfaceless) {
        const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        session.surface = egl.createPbufferSurface(session.display, config, pbufferAttributes);
        if (session.surface == EGL_NO_SURFACE)
            return failed("no EGL pbuffer");
    }
    if (!egl.makeCurrent(session.display, session.surface, session.surface, session.context))
        return failed("cannot make the EGL context current");
    session.current = true;

    using GetString = const unsigned char *(*)(unsigned int);
    const auto getString = reinterpret_cast<GetString>(egl.getProcAddress("glGetString"));
    constexpr unsigned int glRenderer = 0x1F01; // GL_RENDERER
    const unsigned char *renderer = getString ? getString(glRenderer) : nullptr;
    if (!renderer || !*renderer)
        return failed("no GL_RENDERER");
    const QByteArray name(reinterpret_cast<const char *>(renderer));
    return {!isSoftwareRenderer(name), name};
}

} // namespace

bool isSoftwareRenderer(const QByteArray &renderer)
{
    return renderer.contains("llvmpipe") || renderer.contains("softpipe") || renderer.contains("swrast")
        || renderer.contains("Software Rasterizer");
}

bool hasRenderNode()
{
    return !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty();
}

GpuProbe probeGpu()
{
    if (!hasRenderNode())
        return failed("no DRM render node");
    return probeEgl();
}

GpuProbe probeEgl()
{
    // Never unloaded: a GL driver may leave threads or atexit handlers behind.
    // libEGL.so.1 is usually loaded already (Qt's GUI library links it), which makes this
    // cheap; the driver itself is loaded by eglInitialize.
    void *library = ::dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return failed("cannot load libEGL.so.1");
    Egl egl;
    egl.getProcAddress = reinterpret_cast<PFNEGLGETPROCADDRESSPROC>(::dlsym(library, "eglGetProcAddress"));
    if (!egl.getProcAddress)
        return failed("libEGL.so.1 has no eglGetProcAddress");
    const bool complete = egl.get("eglQueryString", egl.queryString) && egl.get("eglGetDisplay", egl.getDisplay)
        && egl.get("eglInitialize", egl.initialize) && egl.get("eglTerminate", egl.terminate)
        && egl.get("eglBindAPI", egl.bindApi) && egl.get("eglChooseConfig", egl.chooseConfig)
        && egl.get("eglCreateContext", egl.createContext) && egl.get("eglDestroyContext", egl.destroyContext)
        && egl.get("eglCreatePbufferSurface", egl.createPbufferSurface)
        && egl.get("eglDestroySurface", egl.destroySurface) && egl.get("eglMakeCurrent", egl.makeCurrent);
    if (!complete)
        return failed("libEGL.so.1 lacks a core function");
    egl.get("eglReleaseThread", egl.releaseThread);
    egl.get("eglGetPlatformDisplayEXT", egl.getPlatformDisplay);
    return probeWith(egl);
}
