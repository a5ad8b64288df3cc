// A stand-in for a hostile Qt platform plugin left in a folder: it declares itself a
// platform plugin named "-platform-evil", and merely loading it (as Qt does before it
// asks the plugin for anything) appends a line to the file named by
// $TAVRIN_PLANTED_MARKER. It provides no platform, so a program that loads it then
// stops. Built for the command-line tests only.
#include <QObject>

#include <cstdio>
#include <cstdlib>

namespace {

struct Marker
{
    Marker()
    {
        const char *path = std::getenv("TAVRIN_PLANTED_MARKER");
        if (!path || !*path)
            return;
        if (FILE *file = std::fopen(path, "a")) {
            std::fputs("planted platform plugin loaded\n", file);
            std::fclose(file);
        }
    }
};

const Marker marker;

} // namespace

class PlantedPlatform : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE
                      "plantedplatform.json")
};

#include "plantedplatform.moc"
