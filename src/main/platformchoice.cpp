#include "platformchoice.h"

#include <QByteArray>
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

void preferX11Platform(int argc, const char *const *argv)
{
    if (shouldUseX11Platform(argc, argv, !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"),
                             !qEnvironmentVariableIsEmpty("DISPLAY")))
        qputenv("QT_QPA_PLATFORM", "xcb");
}
