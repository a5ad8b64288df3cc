#include "platformchoice.h"

#include <QByteArrayList>
#include <QtGlobal>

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
