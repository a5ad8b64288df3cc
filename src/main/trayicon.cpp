#include "trayicon.h"

#include "xdgfolders.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QMenu>
#include <QResource>

#include <cstring>

namespace {

// The StatusNotifier watcher: the tray's side of the D-Bus protocol, gone with the tray.
const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

} // namespace

QIcon programIcon()
{
    return QIcon::fromTheme(QStringLiteral("tavrin"), builtInProgramIcon());
}

QIcon builtInProgramIcon()
{
    // Each size as built from its PNG: premultiplied ARGB32, uncompressed in the
    // program, so that nothing is decoded here.
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QResource raw(QStringLiteral(":/tavrin/tavrin-%1.argb").arg(size));
        const qint64 bytes = qint64(size) * size * 4;
        if (raw.size() != bytes || raw.compressionAlgorithm() != QResource::NoCompression)
            continue;
        // Copied into an image of its own: resource data is not aligned for 32-bit pixels.
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull() || image.bytesPerLine() != size * 4)
            continue;
        std::memcpy(image.bits(), raw.data(), size_t(bytes));
        icon.addPixmap(QPixmap::fromImage(std::move(image)));
    }
    return icon;
}

NotifyIconRecord makeNotifyIconRecord(const QString &caption, const QIcon &icon)
{
    NotifyIconRecord record;
    record.icon = icon;
    record.tip = caption;
    return record;
}

int buttonStateFor(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::DoubleClick:
        return 1;
    case QSystemTrayIcon::Context:
        return 2;
    case QSystemTrayIcon::MiddleClick:
        return 4;
    case QSystemTrayIcon::Unknown:
        break;
    }
    return 0;
}

TrayIcon::TrayIcon(QObject *parent)
    : QObject(parent)
{
    poll.setInterval(500);
    connect(&poll, &QTimer::timeout, this, &TrayIcon::checkTray);
}

TrayIcon::~TrayIcon()
{
    // The icon first: it must not outlive its menu.
    delete trayIcon;
    delete contextMenu;
}

QSystemTrayIcon *TrayIcon::icon()
{
    if (!trayIcon) {
        trayIcon = new QSystemTrayIcon(this);
        connect(trayIcon, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) { emit mouseMoveReport(buttonStateFor(reason)); });
        // The right click's menu. The click is still reported (button state 2), and the
        // show rule still leaves the window hidden for it. A top-level menu, which
        // QSystemTrayIcon does not own: deleted with this object (see ~TrayIcon).
        contextMenu = new QMenu;
        connect(contextMenu->addAction(QStringLiteral("播放/暂停")), &QAction::triggered, this,
                &TrayIcon::playPauseRequested);
        connect(contextMenu->addAction(QStringLiteral("上一个")), &QAction::triggered, this, &TrayIcon::previousRequested);
        connect(contextMenu->addAction(QStringLiteral("下一个")), &QAction::triggered, this, &TrayIcon::nextRequested);
        contextMenu->addSeparator();
        connect(contextMenu->addAction(QStringLiteral("退出")), &QAction::triggered, this, &TrayIcon::quitRequested);
        trayIcon->setContextMenu(contextMenu);
    }
    return trayIcon;
}

void TrayIcon::add(const NotifyIconRecord &record)
{
    // How the tray's going is noticed, chosen as Qt chooses the way to the tray (when
    // the icon is first shown, below). Through D-Bus, the watcher's name leaving the
    // bus says so at no cost. Docked in an XEmbed tray, Qt follows the tray's selection
    // owner itself and answers isSystemTrayAvailable() from what it knows, a few
    // instructions; that is polled while the window is hidden. (Asked on the D-Bus
    // path, it would open a new bus connection each time.) Without a session bus, asking
    // for one would have libdbus launch one of its own: there is no watcher to ask.
    statusNotifier = false;
    if (XdgFolders::sessionBusConfigured()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        statusNotifier = bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(WatcherService);
        if (statusNotifier && !notifierWatcher) {
            notifierWatcher = new QDBusServiceWatcher(WatcherService, bus, QDBusServiceWatcher::WatchForUnregistration, this);
            connect(notifierWatcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
                if (poll.isActive())
                    emit trayLost();
            });
        }
    }
    icon()->setIcon(record.icon);
    trayIcon->setToolTip(record.tip);
    trayIcon->show();
}

void TrayIcon::remove()
{
    if (trayIcon)
        trayIcon->hide();
}

void TrayIcon::setWatching(bool on)
{
    // The timer only marks the time watched on the D-Bus path; it asks nothing there.
    if (on && !poll.isActive())
        poll.start();
    else if (!on)
        poll.stop();
}

void TrayIcon::checkTray()
{
    if (!statusNotifier && !QSystemTrayIcon::isSystemTrayAvailable()) {
        poll.stop();
        emit trayLost();
    }
}

bool TrayIcon::isUsable() const
{
    return trayIcon && trayIcon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}
