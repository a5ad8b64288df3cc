#include "trayicon.h"

QIcon programIcon()
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/tavrin/tavrin-%1.png").arg(size), QSize(size, size));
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
    connect(&trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { emit mouseMoveReport(buttonStateFor(reason)); });
}

void TrayIcon::add(const NotifyIconRecord &record)
{
    trayIcon.setIcon(record.icon);
    trayIcon.setToolTip(record.tip);
    trayIcon.show();
}

void TrayIcon::remove()
{
    trayIcon.hide();
}

bool TrayIcon::isUsable() const
{
    return trayIcon.isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}
