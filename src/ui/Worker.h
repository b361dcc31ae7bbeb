#pragma once

#include <QObject>
#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

// Set by the window to end a piece of work; read by the work and by the core calls it makes.
// Shared, so that the window and the work may let go of it in either order.
class StopToken {
public:
    StopToken() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
    // A flag that the work's core call reads already (a build's progress), kept by the token.
    explicit StopToken(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {}

    void RequestStop() const { *flag_ = true; }
    bool StopRequested() const { return *flag_; }
    // For the core's calls that take a stop flag.
    const std::atomic<bool>* Flag() const { return flag_.get(); }

private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

// How a piece of work ended: what it returned, or the exception it threw.
template <class Outcome>
struct WorkResult {
    std::optional<Outcome> Value;
    std::exception_ptr Error;

    // The outcome, or the work's exception thrown again (for the window's guard to show).
    Outcome Take() {
        if (Error)
            std::rethrow_exception(Error);
        return std::move(*Value);
    }
};

// The one way a window runs long work (a search, a build, reading or writing a big list) away
// from its thread. The work runs on a thread of its own with what it was given by value. What
// it hands over while it runs (Post) and how it ended (its outcome, or the exception it threw)
// come to a context object on that object's thread, in that order, under the window's error
// guard, and only while both the context and the worker live: nothing is delivered once either
// is gone. The work never waits on the context's thread, so the worker's destructor, which asks
// the work to stop and waits for its thread, cannot deadlock.
// The work may use the worker it runs on, but never the members of a class derived from it:
// those are gone before the base's destructor has waited for the thread. A derived class keeps
// what the window reads later in the handler that runs on the context's thread.
class Worker : public QObject {
    Q_OBJECT
public:
    explicit Worker(StopToken stop = StopToken());
    ~Worker() override;

    // Runs work(*this) on the worker's thread, once. Its end comes to done on context's thread:
    // done(WorkResult<Outcome>) for a work that returns an Outcome, done(std::exception_ptr)
    // (empty when it ended normally) for one that returns nothing.
    template <class Work, class Done>
    void Start(QObject* context, Work work, Done done);

    // From the work: deliver runs on the context's thread, after what was posted before.
    void Post(std::function<void()> deliver);

    void RequestStop() const { stop_.RequestStop(); }
    bool StopRequested() const { return stop_.StopRequested(); }
    const StopToken& Stop() const { return stop_; }
    // Waits until the work has ended; its end is still delivered through the event loop.
    void Wait();

Q_SIGNALS:
    // One for each Post: its delivery is waiting in the queue.
    void Delivered(QPrivateSignal);

private:
    void StartThread(QObject* context, std::function<void()> work,
                     std::function<void(std::exception_ptr)> finished);

    const StopToken stop_;
    // Whether this worker still delivers; read and cleared on the context's thread only.
    const std::shared_ptr<bool> delivering_ = std::make_shared<bool>(true);
    // What the work posted and the context's thread has not taken yet, in order. The lock
    // orders what the work did before a Post before its delivery in the language's own terms,
    // not only through the lock of Qt's event queue (which a thread checker cannot see in a Qt
    // that was not built for it).
    struct Deliveries {
        std::mutex Lock;
        std::deque<std::function<void()>> Waiting;
    };
    const std::shared_ptr<Deliveries> deliveries_ = std::make_shared<Deliveries>();
    std::thread thread_;
};

template <class Work, class Done>
void Worker::Start(QObject* context, Work work, Done done) {
    using Outcome = std::invoke_result_t<Work&, Worker&>;
    if constexpr (std::is_void_v<Outcome>) {
        StartThread(
            context, [this, work = std::move(work)]() mutable { work(*this); }, std::move(done));
    } else {
        auto outcome = std::make_shared<std::optional<Outcome>>();
        StartThread(
            context,
            [this, outcome, work = std::move(work)]() mutable { outcome->emplace(work(*this)); },
            [outcome, done = std::move(done)](std::exception_ptr error) mutable {
                done(WorkResult<Outcome>{std::move(*outcome), error});
            });
    }
}
