// Runs one piece of work at a time on a worker thread and hands the end back to the
// thread that owns this object: listing a big folder must not stall the window. The work
// gets copies of what it needs and a flag that says it was cancelled; what it makes is
// read only in `done`, on the owner's thread, after the worker has ended.
#pragma once

#include <QList>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

class BackgroundJob : public QObject
{
public:
    using Work = std::function<void(const std::atomic<bool> &cancelled)>;

    using QObject::QObject;
    // Cancels the work in flight and waits for it (it checks its flag often).
    ~BackgroundJob() override;

    // Cancels the work in flight, if any, then runs `work` on a new worker thread and,
    // unless it is cancelled meanwhile, `done` on this object's thread once it ended.
    void start(Work work, std::function<void()> done);
    // The work in flight is told to stop and its `done` is never called; this returns at
    // once, without waiting for the worker.
    void cancel();
    // Work has been started and neither finished nor been cancelled.
    bool isRunning() const { return current != nullptr; }

private:
    void ended(QThread *thread, const std::function<void()> &done);

    QThread *current = nullptr;
    std::shared_ptr<std::atomic<bool>> currentCancelled;
    QList<QThread *> stopping; // cancelled, still ending
};
