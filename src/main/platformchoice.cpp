#include "platformchoice.h"

#include <QByteArrayList>
#include <QtGlobal>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// Whether an X server takes a connection at $DISPLAY (its authorisation included).
bool x11Reachable()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool ok = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return ok;
}

// Whether a Wayland compositor listens where Qt's Wayland plugin looks: $WAYLAND_DISPLAY
// (wayland-0 when unset), under $XDG_RUNTIME_DIR unless it is an absolute path.
bool waylandReachable()
{
    QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        name = "wayland-0";
    if (!name.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        name = runtime + '/' + name;
    }
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (name.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

} // namespace

QByteArray platformWithX11Fallback(const QByteArray &requested, bool displaySet)
{
    if (requested.isEmpty() || !displaySet)
        return requested;
    // Each entry may carry plugin options after a colon: "wayland:option".
    for (const QByteArray &entry : requested.split(';')) {
        if (entry.split(':').constFirst().trimmed() == "xcb")
            return requested;
    }
    return requested + ";xcb";
}

void preferX11Platform()
{
    const bool displaySet = !qEnvironmentVariableIsEmpty("DISPLAY");
    const QByteArray requested = qgetenv("QT_QPA_PLATFORM");
    // Nothing chosen (QT_QPA_PLATFORM is the only way to choose: Qt is given no
    // command-line argument) and an X display there to use, as XWayland gives.
    if (requested.isEmpty() && displaySet)
        qputenv("QT_QPA_PLATFORM", "xcb");
    else if (const QByteArray platform = platformWithX11Fallback(requested, displaySet); platform != requested)
        qputenv("QT_QPA_PLATFORM", platform);
}

bool minimisedWindowCanHide(const QString &platformName)
{
    // Qt's Wayland plugins are "wayland", "wayland-egl" and the like.
    return !platformName.startsWith(QLatin1String("wayland"));
}

bool drawsOwnTitleBar(const QString &platformName)
{
    return platformName.startsWith(QLatin1String("wayland"));
}

bool displayReachable()
{
    QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
    if (platforms.isEmpty())
        platforms = "xcb;wayland"; // what Qt tries when nothing is chosen
    for (const QByteArray &entry : platforms.split(';')) {
        const QByteArray name = entry.split(':').constFirst().trimmed();
        if (name == "xcb") {
            if (x11Reachable())
                return true;
        } else if (name.startsWith("wayland")) {
            if (waylandReachable())
                return true;
        } else if (!name.isEmpty()) {
            return true; // offscreen, vnc, eglfs…: Qt's own business
        }
    }
    return false;
}
