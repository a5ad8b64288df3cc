#include "platformchoice.h"

#include <QByteArrayList>
#include <QtGlobal>

bool shouldUseX11Platform(int argc, const char *const *argv, bool platformVariableSet, bool displaySet)
{
    if (platformVariableSet || !displaySet)
        return false;
    // Qt takes "-platform NAME" and "--platform NAME" alike.
    for (int i = 1; i < argc; ++i) {
        QByteArray arg(argv[i]);
        if (arg.startsWith("--"))
            arg.remove(0, 1);
        if (arg == "-platform")
            return false;
    }
    return true;
}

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

void preferX11Platform(int argc, const char *const *argv)
{
    const bool displaySet = !qEnvironmentVariableIsEmpty("DISPLAY");
    const QByteArray requested = qgetenv("QT_QPA_PLATFORM");
    if (shouldUseX11Platform(argc, argv, !requested.isEmpty(), displaySet))
        qputenv("QT_QPA_PLATFORM", "xcb");
    else if (const QByteArray platform = platformWithX11Fallback(requested, displaySet); platform != requested)
        qputenv("QT_QPA_PLATFORM", platform);
}

bool minimisedWindowCanHide(const QString &platformName)
{
    // Qt's Wayland plugins are "wayland", "wayland-egl" and the like.
    return !platformName.startsWith(QLatin1String("wayland"));
}
