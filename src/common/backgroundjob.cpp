#include "backgroundjob.h"

#include <QThread>

BackgroundJob::~BackgroundJob()
{
    cancel();
    for (QThread *thread : std::as_const(stopping)) {
        thread->wait();
        delete thread;
    }
}

void BackgroundJob::start(Work work, std::function<void()> done)
{
    cancel();
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    QThread *thread = QThread::create([work = std::move(work), cancelled] { work(*cancelled); });
    current = thread;
    currentCancelled = cancelled;
    // QThread::finished is emitted on the worker; with this object as the context, the
    // call is queued to this object's thread, after the work's last write.
    connect(thread, &QThread::finished, this, [this, thread, done = std::move(done)] { ended(thread, done); });
    thread->start();
}

void BackgroundJob::cancel()
{
    if (!current)
        return;
    currentCancelled->store(true);
    stopping.append(current);
    current = nullptr;
    currentCancelled.reset();
}

void BackgroundJob::ended(QThread *thread, const std::function<void()> &done)
{
    // finished comes just before the thread's very end.
    thread->wait();
    delete thread;
    if (thread != current) {
        stopping.removeOne(thread);
        return;
    }
    current = nullptr;
    currentCancelled.reset();
    done();
}
