// The pool starts a thread only for a task no started worker is free for.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "pool.h"

namespace {

using quillpack::parallel::Pool;

// Tasks that hold their worker until opened.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    void pass() {
        std::unique_lock lock(m);
        // The predicate reads open under m, so a task that reaches the gate after release() passes
        // at once instead of waiting for a notify that has already gone.
        cv.wait(lock, [this] { return open; });
    }
    void release() {
        {
            std::lock_guard lock(m);
            open = true;
        }
        cv.notify_all();
    }
};

TEST(ParallelPool, OneThreadForTasksDoneOneAfterAnother) {
    // Starts at 99 so that the 0 expected below shows the constructor wrote the counter.
    uint32_t started = 99;
    Pool pool(8, &started);
    EXPECT_EQ(started, 0u);
    int sum = 0;
    for (int i = 1; i <= 20; ++i) {
        bool done = false;
        pool.run([&sum, i] { sum += i; }, &done);
        pool.wait(&done);
    }
    EXPECT_EQ(sum, 210);
    EXPECT_EQ(pool.size(), 1u);
    EXPECT_EQ(started, 1u);
}

TEST(ParallelPool, GrowsWithTasksHeldAtOnceUpToTheMost) {
    uint32_t started = 0;
    Gate gate;
    bool done[5] = {};
    {
        Pool pool(3, &started);
        for (unsigned i = 0; i < 5; ++i) {
            pool.run([&gate] { gate.pass(); }, &done[i]);
            // The expected sizes are 1, 2, 3, 3, 3.
            EXPECT_EQ(pool.size(), std::min(i + 1, 3u));
        }
        EXPECT_EQ(started, 3u);
        // The gate opens before the waits: the last two tasks have no worker while three are held,
        // so waiting first would block forever.
        gate.release();
        for (bool &d : done) pool.wait(&d);
    }
    for (bool d : done) EXPECT_TRUE(d);
}

TEST(ParallelPool, NoThreadsRunsOnTheCallingThread) {
    Pool pool(0);
    bool done = false;
    std::thread::id ran_on;
    pool.run([&ran_on] { ran_on = std::this_thread::get_id(); }, &done);
    // Read without wait(): with no threads, run() has to finish the task before it returns.
    EXPECT_TRUE(done);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    EXPECT_EQ(pool.size(), 0u);
}

// A task that no worker has taken is run by the thread waiting for it,
// while the only worker is still busy.
TEST(ParallelPool, WaiterRunsATaskNoWorkerTook) {
    Pool pool(1);
    Gate gate;
    bool held = false, waited = false;
    std::atomic<bool> holding{false};
    pool.run([&gate, &holding] {
        holding = true;
        gate.pass();
    }, &held);
    while (!holding) std::this_thread::yield();
    std::thread::id ran_on;
    pool.run([&ran_on] { ran_on = std::this_thread::get_id(); }, &waited);
    // Opens the worker's task later, for a pool that only hands tasks to
    // workers.
    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        gate.release();
    });
    pool.wait(&waited);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    pool.wait(&held);
    opener.join();
    EXPECT_EQ(pool.size(), 1u);
}

// The default thread count is the number of cores the process may run on.
TEST(ParallelPool, DefaultThreadsFollowTheAffinity) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(quillpack_parallel_threads(0), static_cast<uint32_t>(CPU_COUNT(&saved)));
    int first = 0;
    while (!CPU_ISSET(first, &saved)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(quillpack_parallel_threads(0), 1u);
    EXPECT_EQ(quillpack_parallel_threads(5), 5u);
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
}

}  // namespace
