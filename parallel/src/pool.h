// Worker threads, started as tasks come, taking tasks from one queue, and the
// option and report helpers every entry point shares.
#ifndef QUILLPACK_PARALLEL_POOL_H
#define QUILLPACK_PARALLEL_POOL_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "quillpack/parallel.h"

namespace quillpack::parallel {

// Tasks start in the order given, each on some worker or on the thread
// that waits for it.  A task that throws
// (only std::bad_alloc can) still counts as done, and the exception is
// thrown again from the next wait().  The pool starts its threads as the
// work comes: run() starts one when no started worker is free to take the
// task and fewer than the most asked have started, so it never runs more
// threads than tasks were queued or running at once (one for one task).
// A thread that cannot be started ends the growing: the pool goes on with
// those it has, and with none, run() does the task on the calling thread.
// Only the calling thread uses run(), wait(), finished(), settle() and size().  The
// destructor runs what is still queued and joins the threads, so anything
// a task refers to must outlive the pool (declare it before the pool).
class Pool {
public:
    // At most `threads` workers; `started`, if given, follows size() as
    // threads start (for a report that is set on every return).
    explicit Pool(unsigned threads, uint32_t *started = nullptr)
        : most_(threads), started_(started) {
        if (started_) *started_ = 0;
    }
    ~Pool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        task_ready_.notify_all();
        for (auto &t : workers_) t.join();
    }
    Pool(const Pool &) = delete;
    Pool &operator=(const Pool &) = delete;

    // The workers started so far.
    unsigned size() const { return static_cast<unsigned>(workers_.size()); }
    // Points the report of started threads elsewhere (a pool kept across
    // calls reports to each call's own).
    void report_to(uint32_t *started) {
        started_ = started;
        if (started_) *started_ = size();
    }

    // Waits until no task is queued or running and forgets a task's
    // exception that nobody waited for, so that the pool can be used
    // afresh after a call that ended early.
    void quiesce() {
        std::unique_lock lock(mutex_);
        task_done_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
        error_ = nullptr;
    }

    // Runs task and then sets *done (under the pool's lock).
    void run(std::function<void()> task, bool *done) {
        bool grow;
        {
            std::lock_guard lock(mutex_);
            // A worker is free unless it is on a task; every queued task
            // and this one needs a free worker.
            grow = workers_.size() < most_ && busy_ + queue_.size() + 1 > workers_.size();
        }
        if (grow) start();
        if (workers_.empty()) {
            task();
            *done = true;
            return;
        }
        std::function<void()> wrapped = [this, task = std::move(task), done] {
            std::exception_ptr error;
            try {
                task();
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard lock(mutex_);
                if (error && !error_) error_ = error;
                *done = true;
                --busy_;  // free from here, as the caller sees it done
            }
            task_done_.notify_all();
        };
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(wrapped));
            *done = false;  // only once queued: a failed push leaves nothing to wait for
        }
        task_ready_.notify_one();
    }

    // Waits until *done has been set by run(); throws what a task threw.
    // While waiting, the calling thread runs tasks that no worker has
    // taken yet, so that a short task is not handed from thread to thread
    // (many one-chunk frames would otherwise pay two wake-ups each).
    void wait(const bool *done) {
        std::unique_lock lock(mutex_);
        while (!*done) {
            if (queue_.empty())
                task_done_.wait(lock);
            else
                run_next(lock);
        }
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    }
    // Whether *done has been set, without waiting.
    bool finished(const bool *done) {
        std::lock_guard lock(mutex_);
        return *done;
    }
    // The same without throwing, for clean-up.
    void settle(const bool *done) {
        std::unique_lock lock(mutex_);
        task_done_.wait(lock, [done] { return *done; });
    }

private:
    void start() {
        try {
            workers_.emplace_back([this] { work(); });
        } catch (...) {
            // No more threads: go on with those that started.
            most_ = static_cast<unsigned>(workers_.size());
            return;
        }
        if (started_) *started_ = size();
    }

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            task_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            run_next(lock);
        }
    }

    // Takes the first queued task and runs it without the lock.
    void run_next(std::unique_lock<std::mutex> &lock) {
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        ++busy_;
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
    }

    unsigned most_;
    uint32_t *started_;
    std::mutex mutex_;
    std::condition_variable task_ready_, task_done_;
    std::deque<std::function<void()>> queue_;
    size_t busy_ = 0;  // tasks taken by a worker and not done
    bool stopping_ = false;
    std::exception_ptr error_;
    std::vector<std::thread> workers_;  // touched by the calling thread only
};

inline QuillpackParallelOptions options_of(const QuillpackParallelOptions *options) {
    return options ? *options : QuillpackParallelOptions{};
}

// An exception thrown by one of the caller's functions (read_fn, write_fn,
// progress), carried past the library's own handling of std::bad_alloc so
// that the entry point throws it again to the caller unchanged.
struct CallerException {
    std::exception_ptr error;
};

template <class F>
auto call_caller(F &&f) -> decltype(f()) {
    try {
        return f();
    } catch (...) {
        throw CallerException{std::current_exception()};
    }
}

inline void progress(const QuillpackParallelOptions &o, uint64_t done) {
    if (o.progress) call_caller([&] { o.progress(done, o.progress_param); });
}

}  // namespace quillpack::parallel

#endif
