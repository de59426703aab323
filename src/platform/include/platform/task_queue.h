#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// Runs small jobs (recording a decision in the results store, saving a word file) one after another on a
// thread of its own, so the window never waits on the store or a save.
class TaskQueue {
public:
    TaskQueue();
    // Finishes the jobs queued.
    ~TaskQueue();
    void push(std::function<void()> job);
    // True when no job is queued or running.
    bool idle() const;

private:
    void work();
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    bool closing_ = false;
    std::thread thread_;
};

}  // namespace platform
