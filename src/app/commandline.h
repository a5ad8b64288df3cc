// Tavrin's own command line: its few options, the file and URL arguments, and where the
// playlist of a start lies. Qt is given no argument of the user's (see main.cpp): a file
// named "-platform" is a file here, never an option of Qt's.
#pragma once

#include <QString>
#include <QStringList>

namespace CommandLine {

struct Parsed
{
    enum class Action {
        Run,     // start (or hand over) with `files`
        Help,    // print helpText() and end
        Version, // print versionText() and end
        Refuse,  // print `error` on stderr and end with status 2
    };
    Action action = Action::Run;
    bool launcher = false; // started by a desktop launcher or a file manager
    QStringList files;     // the file and URL arguments, as given
    QString error;
};

// `arguments` without the program's name, each as PathBytes::decode() made it. Options
// come before "--"; anything after it is a file. Any other argument that starts with '-'
// before "--" is refused: it is either a mistyped option or a file name that a shell
// glob put there, and neither may be guessed at.
Parsed parse(const QStringList &arguments);

// The program's version, the project's in the build.
QString version();

// The texts -h and -v print, in Chinese, each ending in a line feed.
QString helpText();
QString versionText();

// The folder that holds the playlist of launcher starts: $XDG_DATA_HOME/tavrin, or
// ~/.local/share/tavrin when that variable is unset or not an absolute path. Empty when
// neither names an absolute path.
QString launcherFolder();

// Makes launcherFolder() (with its missing parents, private to the user) and makes it
// the current directory. On failure returns false with the reason in `error`.
bool enterLauncherFolder(QString *error);

} // namespace CommandLine
