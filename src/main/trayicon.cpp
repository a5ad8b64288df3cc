#include "trayicon.h"

QString NotifyIconRecord::shownTip() const
{
    const qsizetype nul = tip.indexOf(QChar(0));
    return nul < 0 ? tip : tip.left(nul);
}

QString tipField(const QString &caption)
{
    QString field = caption + QChar(0);
    field.truncate(NotifyIconRecord::TipLength);
    return field.leftJustified(NotifyIconRecord::TipLength, u' ');
}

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
    record.tip = tipField(caption);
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
    trayIcon.setToolTip(record.shownTip());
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
