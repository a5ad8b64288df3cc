// The program's icon in the desktop's notification area (system tray): registered once
// as the window comes up, removed at unload, never modified. Its activations come back as mouse-move
// button states, the way the main window's show rule expects them. A right click opens
// its menu (播放/暂停, 上一个, 下一个, 退出), in an XEmbed tray and through a
// StatusNotifier host alike; the menu asks, the window does.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

class QDBusServiceWatcher;
class QMenu;

// What the icon is registered with: its picture and its tip, the text the tray shows as
// the icon's tooltip. Its clicks come back through TrayIcon::mouseMoveReport.
struct NotifyIconRecord
{
    QIcon icon;
    QString tip;
};

// The program's icon: the icon theme's "tavrin" where the theme has one (so that a theme
// restyles it as it does every other program's), else the built-in drawing.
QIcon programIcon();
// The built-in drawing in every size it is drawn at (16 to 256 pixels), so that the
// window manager and the tray (a StatusNotifier host asks for the size it shows) each
// get a sharp one.
QIcon builtInProgramIcon();

// Fills the record for the window's caption and icon at load.
NotifyIconRecord makeNotifyIconRecord(const QString &caption, const QIcon &icon);

// The mouse-move button state an activation of the icon reports: a left click or a
// double click 1 (left), a right click 2, a middle click 4, anything else 0.
int buttonStateFor(QSystemTrayIcon::ActivationReason reason);

class TrayIcon : public QObject
{
    Q_OBJECT
public:
    explicit TrayIcon(QObject *parent = nullptr);
    ~TrayIcon() override;

    void add(const NotifyIconRecord &record);
    void remove();

    // Whether a hidden window could be brought back through the icon: the desktop has
    // a tray and the icon is in it.
    bool isUsable() const;

    // Made at the first call: making it asks the session bus whether the desktop has a
    // StatusNotifier host, which the window's first frame need not wait for.
    QSystemTrayIcon *icon();
    // The icon's menu, made with the icon.
    QMenu *menu() const { return contextMenu; }

    // While on, trayLost() is emitted once the desktop's tray goes away. Meant for the
    // time the window is hidden behind the icon: it costs a little while on.
    void setWatching(bool on);

signals:
    void mouseMoveReport(int buttonState);
    // The desktop's tray went away: a hidden window can no longer be brought back.
    void trayLost();
    // The menu's items.
    void playPauseRequested();
    void previousRequested();
    void nextRequested();
    void quitRequested();

private:
    void checkTray();

    QSystemTrayIcon *trayIcon = nullptr; // see icon()
    QMenu *contextMenu = nullptr;        // the icon's, made with it
    // Qt shows the icon through a StatusNotifier host on the session bus where the
    // desktop has one, else as an XEmbed icon docked in the tray's window.
    QDBusServiceWatcher *notifierWatcher = nullptr;
    bool statusNotifier = false;
    QTimer poll;
};
