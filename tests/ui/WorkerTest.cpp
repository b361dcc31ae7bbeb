// The worker base: work off the window's thread, its hand-overs and its end on the context's
// thread, nothing for a context or a worker that is gone, exceptions as an error, stop.
#include "ui/Worker.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

class WorkerTest : public testing::Test {
protected:
    // Lets the event loop run until done() holds, or for a while.
    template <class Done>
    bool Until(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(1ms);
        }
        return done();
    }

    int argc_ = 1;
    char name_[16] = "worker_test";
    char* argv_[1] = {name_};
    QCoreApplication application_{argc_, argv_};
};

TEST_F(WorkerTest, HandOversAndTheOutcomeComeInOrderOnTheContextsThread) {
    QObject context;
    Worker worker;
    std::vector<int> seen;
    std::thread::id workThread;
    std::optional<std::string> outcome;
    worker.Start(
        &context,
        [&](Worker& self) {
            workThread = std::this_thread::get_id();
            for (int i = 0; i < 100; ++i)
                self.Post([i, &seen, &context] {
                    EXPECT_EQ(QThread::currentThread(), context.thread());
                    seen.push_back(i);
                });
            return std::string("done");
        },
        [&](WorkResult<std::string> result) {
            EXPECT_EQ(QThread::currentThread(), context.thread());
            EXPECT_EQ(seen.size(), 100u);  // every hand-over came first
            outcome = result.Take();
        });
    ASSERT_TRUE(Until([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, "done");
    EXPECT_NE(workThread, std::this_thread::get_id());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(seen[size_t(i)], i);
}

// A context that is gone, before the work has ended or with its end already queued, is told
// nothing; so is anyone once the worker is gone.
TEST_F(WorkerTest, NothingComesToAContextOrFromAWorkerThatIsGone) {
    enum class Gone { ContextWhileWorking, ContextWithEndQueued, WorkerWithEndQueued };
    for (Gone gone :
         {Gone::ContextWhileWorking, Gone::ContextWithEndQueued, Gone::WorkerWithEndQueued}) {
        auto context = std::make_unique<QObject>();
        auto worker = std::make_unique<Worker>();
        std::atomic<bool> release{false};
        bool told = false;
        worker->Start(
            context.get(),
            [&release](Worker& self) {
                while (!release)
                    std::this_thread::sleep_for(1ms);
                self.Post([] {});
                return 7;
            },
            [&told](WorkResult<int>) { told = true; });
        if (gone == Gone::ContextWhileWorking)
            context.reset();
        release = true;
        worker->Wait();  // the end is queued now
        if (gone == Gone::ContextWithEndQueued)
            context.reset();
        if (gone == Gone::WorkerWithEndQueued)
            worker.reset();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        EXPECT_FALSE(told) << int(gone);
    }
}

TEST_F(WorkerTest, WhatTheWorkThrowsComesAsItsError) {
    QObject context;
    Worker returning, plain;
    std::exception_ptr returned, ended;
    returning.Start(
        &context, [](Worker&) -> int { throw std::bad_alloc(); },
        [&returned](WorkResult<int> result) {
            EXPECT_FALSE(result.Value);
            returned = result.Error;
        });
    plain.Start(
        &context, [](Worker&) { throw std::runtime_error("Cannot open file x"); },
        [&ended](std::exception_ptr error) { ended = error; });
    ASSERT_TRUE(Until([&] { return returned && ended; }));
    EXPECT_THROW(std::rethrow_exception(returned), std::bad_alloc);
    EXPECT_THROW(std::rethrow_exception(ended), std::runtime_error);
}

// Stop reaches the work through its token, also a flag the core reads (a build's progress);
// a worker destroyed while its work runs asks it to stop and waits for it.
TEST_F(WorkerTest, StopReachesTheWorkAndTheDestructorWaitsForIt) {
    QObject context;
    auto progress = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> started{false}, ended{false};
    {
        Worker worker{StopToken(progress)};
        worker.Start(
            &context,
            [&](Worker& self) {
                started = true;
                while (!self.StopRequested())
                    std::this_thread::sleep_for(1ms);
                ended = true;
            },
            [](std::exception_ptr) {});
        while (!started)
            std::this_thread::sleep_for(1ms);
        EXPECT_FALSE(worker.StopRequested());
    }
    EXPECT_TRUE(ended);
    EXPECT_TRUE(*progress);

    Worker stopped;
    bool told = false;
    stopped.Start(
        &context,
        [](Worker& self) {
            while (!self.Stop().Flag()->load())
                std::this_thread::sleep_for(1ms);
        },
        [&told](std::exception_ptr) { told = true; });
    stopped.RequestStop();
    EXPECT_TRUE(Until([&] { return told; }));
}

}  // namespace
