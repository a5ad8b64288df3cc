// Helpers shared by the tests: generated media and the display check.
#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTest>

namespace TestSupport {

// A file's bytes, or a marker that cannot be mistaken for content when it is unreadable.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Tests that need a display skip without one, unless the test script asked for it.
inline bool haveDisplay()
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        return true;
    if (qEnvironmentVariableIntValue("TAVRIN_REQUIRE_DISPLAY") == 1)
        qFatal("no DISPLAY: run the tests through scripts/test.sh");
    return false;
}

// Makes a short stereo tone with ffmpeg; returns false when ffmpeg fails.
inline bool makeTone(const QString &path, double seconds = 0.3, int frequency = 440)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=%1:duration=%2").arg(frequency).arg(seconds),
                  QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-ar"), QStringLiteral("44100"), path});
    return ffmpeg.waitForFinished(30000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// Makes a short video clip with sound.
inline bool makeClip(const QString &path, double seconds = 0.5)
{
    QProcess ffmpeg;
    const QString duration = QString::number(seconds);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=duration=%1:size=320x240:rate=25").arg(duration),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=880:duration=%1").arg(duration),
                  QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                  QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                  QStringLiteral("-shortest"), path});
    return ffmpeg.waitForFinished(30000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// Runs a helper program (xdotool, xprop...) and returns what it printed, trimmed.
inline QString runTool(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForFinished(15000);
    if (exitCode)
        *exitCode = finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Whether the window manager manages the window (lists it in _NET_CLIENT_LIST, as
// its task list shows them).
inline bool isManaged(quint64 window)
{
    const QString list = runTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")});
    return list.contains(QRegularExpression(QStringLiteral("\\b0x%1\\b").arg(window, 0, 16)));
}

// The first visible top-level window of the process whose title matches the regular
// expression and that the window manager manages, or 0 when there is none yet. (The
// tray icon bears the program's name too, but it is docked, not managed.)
inline quint64 findWindow(qint64 pid, const QString &titlePattern)
{
    const QString out = runTool(QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                 QString::number(pid), QStringLiteral("--name"), titlePattern});
    for (const QString &id : out.split(u'\n', Qt::SkipEmptyParts)) {
        if (isManaged(id.toULongLong()))
            return id.toULongLong();
    }
    return 0;
}

inline QString windowTitle(quint64 window)
{
    return runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), QString::number(window)});
}

// Starts the real program in `directory` with the given extra environment.
inline void startTavrin(QProcess &process, const QString &directory, const QStringList &environment = {})
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    for (const QString &assignment : environment)
        env.insert(assignment.section(u'=', 0, 0), assignment.section(u'=', 1));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(directory);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(TAVRIN_EXECUTABLE), {});
}

} // namespace TestSupport
