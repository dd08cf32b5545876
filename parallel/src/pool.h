// A fixed set of worker threads taking tasks from one queue, and the
// option and report helpers every entry point shares.
#ifndef QUILLPACK_PARALLEL_POOL_H
#define QUILLPACK_PARALLEL_POOL_H

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "quillpack/parallel.h"

namespace quillpack::parallel {

// Tasks run in the order given, each on some worker.  A task that throws
// (only std::bad_alloc can) still counts as done, and the exception is
// thrown again from the next wait().  The pool starts as
// many of the threads asked as the system allows; with none, run() does
// the task on the calling thread.  The destructor runs what is still
// queued and joins the threads, so anything a task refers to must outlive
// the pool (declare it before the pool).
class Pool {
public:
    explicit Pool(unsigned threads) {
        try {
            for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
        } catch (...) {
            // Fewer threads than asked: go on with those that started.
        }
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

    unsigned size() const { return static_cast<unsigned>(workers_.size()); }

    // Runs task and then sets *done (under the pool's lock).
    void run(std::function<void()> task, bool *done) {
        if (workers_.empty()) {
            task();
            *done = true;
            return;
        }
        {
            std::lock_guard lock(mutex_);
            *done = false;
            queue_.push_back([this, task = std::move(task), done] {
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
                }
                task_done_.notify_all();
            });
        }
        task_ready_.notify_one();
    }

    // Waits until *done has been set by run(); throws what a task threw.
    void wait(const bool *done) {
        std::unique_lock lock(mutex_);
        task_done_.wait(lock, [done] { return *done; });
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    }
    // The same without throwing, for clean-up.
    void settle(const bool *done) {
        std::unique_lock lock(mutex_);
        task_done_.wait(lock, [done] { return *done; });
    }

private:
    void work() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                task_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (queue_.empty()) return;
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable task_ready_, task_done_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::exception_ptr error_;
    std::vector<std::thread> workers_;
};

inline QuillpackParallelOptions options_of(const QuillpackParallelOptions *options) {
    return options ? *options : QuillpackParallelOptions{};
}

inline void progress(const QuillpackParallelOptions &o, uint64_t done) {
    if (o.progress) o.progress(done, o.progress_param);
}

}  // namespace quillpack::parallel

#endif
