// Runs the event loop until a widget has been painted once: the benchmarks' moment at
// which a window counts as shown.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

inline void waitForPaint(QWidget *widget)
{
    struct Watcher : QObject
    {
        bool painted = false;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                painted = true;
            return false;
        }
    } watcher;
    widget->installEventFilter(&watcher);
    while (!watcher.painted)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The paint has been delivered; let the flush to the window go out too.
    QCoreApplication::processEvents();
    widget->removeEventFilter(&watcher);
}
