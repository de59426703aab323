/*
 * Runs pushed jobs one at a time, in push order, on the one worker thread the constructor starts.
 * The destructor sets closing_ and joins, and work keeps running queued jobs until the queue is
 * empty.
 */
#include "platform/task_queue.h"

namespace platform {

TaskQueue::TaskQueue() : thread_([this] { work(); }) {}

TaskQueue::~TaskQueue()
{
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void TaskQueue::push(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
}

bool TaskQueue::idle() const
{
    std::lock_guard lock(mutex_);
    return jobs_.empty() && !busy_;
}

void TaskQueue::work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // closing, with nothing left to do
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        // The lock is released while the job runs, so push and idle do not wait on it; busy_ keeps
        // idle false meanwhile.
        lock.unlock();
        job();
        lock.lock();
        busy_ = false;
    }
}

}  // namespace platform
