/*
 * Runs work on its own thread and brings its results back to the context's thread. Post puts a
 * function in a locked queue and emits Delivered; the queued slot takes one function out and runs
 * it under RunGuarded. The end of the work travels the same way, so it arrives after everything
 * the work posted.
 */
#include "ui/Worker.h"

#include <QThread>
#include <QWidget>

#include "ui/Guard.h"

Worker::Worker(StopToken stop) : stop_(std::move(stop)) {}

Worker::~Worker() {
    // Deliveries already queued for the context go nowhere from now on.
    *delivering_ = false;
    // The request comes before the wait, which would otherwise last for the whole of the work. The
    // wait must end before the members the thread uses are destroyed.
    RequestStop();
    Wait();
}

void Worker::Wait() {
    if (thread_.joinable())
        thread_.join();
}

void Worker::Post(std::function<void()> deliver) {
    {
        const std::lock_guard lock(deliveries_->Lock);
        deliveries_->Waiting.push_back(std::move(deliver));
    }
    Q_EMIT Delivered(QPrivateSignal());
}

void Worker::StartThread(QObject* context, std::function<void()> work,
                         std::function<void(std::exception_ptr)> finished) {
    // Once only: assigning to a std::thread that is still joinable ends the program.
    Q_ASSERT(context && !thread_.joinable());
    Q_ASSERT(context->thread() == thread());
    // Queued to the context's thread; a context destroyed meanwhile takes its queue with it.
    connect(
        this, &Worker::Delivered, context,
        [context, delivering = delivering_, deliveries = deliveries_] {
            std::function<void()> deliver;
            {
                const std::lock_guard lock(deliveries->Lock);
                if (deliveries->Waiting.empty())
                    return;
                // Taken out under the lock but run after it is released, so the function may
                // itself call Post or destroy the worker. The slot holds shared copies and does
                // not touch the worker.
                deliver = std::move(deliveries->Waiting.front());
                deliveries->Waiting.pop_front();
            }
            if (*delivering)
                RunGuarded(qobject_cast<QWidget*>(context), deliver);
        },
        Qt::QueuedConnection);
    thread_ = std::thread([this, work = std::move(work), finished = std::move(finished)] {
        std::exception_ptr error;
        try {
            work();
        } catch (...) {
            // An exception leaving a std::thread would end the program, so it is carried to
            // finished instead.
            error = std::current_exception();
        }
        Post([finished, error] { finished(error); });
    });
}
