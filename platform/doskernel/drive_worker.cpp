#include "platform/doskernel/drive_worker.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace voltab::doskernel {

namespace {

// Host calls take microseconds while waking a sleeping thread can take longer, and calls come
// in bursts (a scan asks 24 drives twice each). So both sides spin a little before they
// sleep: the caller for the answer, the thread for the next job.
constexpr auto caller_spin = std::chrono::microseconds(200);
constexpr auto thread_spin = std::chrono::microseconds(500);
// A call still out after a frame's time keeps the program waiting visibly.
constexpr auto slow_after = std::chrono::microseconds(16'667);

// Yields rather than pauses: the two sides may share one core, where a pause would only
// keep the other from running.
void relax() {
    std::this_thread::yield();
}

}  // namespace

struct HostThreads::Lane {
    std::mutex mutex;
    std::condition_variable wake;      // a job, or the end
    std::condition_variable finished;  // the job came back
    std::function<void()> job;
    std::atomic<bool> job_ready = false;
    std::atomic<bool> busy = false;  // a job is queued or running
    bool quit = false;
    // Set when the job ran past its deadline: cleared when it comes back, then the thread ends.
    std::shared_ptr<std::atomic<bool>> stuck_drive;
};

HostThreads::~HostThreads() {
    if (current_) {
        std::lock_guard lock(current_->mutex);
        current_->quit = true;
        current_->wake.notify_all();
    }
}

std::shared_ptr<HostThreads::Lane> HostThreads::idle() {
    if (!current_) {
        current_ = std::make_shared<Lane>();
        std::thread([lane = current_] { serve(lane); }).detach();
    }
    return current_;
}

void HostThreads::abandon(const std::shared_ptr<Lane>& lane) {
    if (current_ == lane) {
        current_.reset();
    }
}

void HostThreads::serve(const std::shared_ptr<Lane>& lane) {
    for (;;) {
        auto idle_since = std::chrono::steady_clock::now();
        while (!lane->job_ready.load(std::memory_order_acquire) &&
               std::chrono::steady_clock::now() - idle_since < thread_spin) {
            relax();
        }
        std::unique_lock lock(lane->mutex);
        lane->wake.wait(lock, [&] { return lane->quit || lane->job_ready; });
        if (!lane->job_ready) {
            return;
        }
        std::function<void()> job = std::move(lane->job);
        lane->job = nullptr;
        lane->job_ready = false;
        lock.unlock();
        job();
        job = nullptr;  // release what the job owns outside the lock
        lock.lock();
        lane->busy.store(false, std::memory_order_release);
        lane->finished.notify_all();
        if (lane->stuck_drive) {
            lane->stuck_drive->store(false);
            return;
        }
    }
}

DriveWorker::DriveWorker(std::chrono::milliseconds deadline, std::shared_ptr<HostThreads> threads,
                         std::function<void()> on_slow)
    : deadline_(deadline),
      threads_(std::move(threads)),
      on_slow_(std::move(on_slow)),
      stuck_(std::make_shared<std::atomic<bool>>(false)) {}

bool DriveWorker::run(std::function<void()> job) {
    if (stuck_->load()) {
        return false;
    }
    auto start = std::chrono::steady_clock::now();
    std::shared_ptr<HostThreads::Lane> lane = threads_->idle();
    {
        std::lock_guard lock(lane->mutex);
        lane->job = std::move(job);
        lane->busy = true;
        lane->job_ready = true;
        lane->wake.notify_one();
    }
    while (std::chrono::steady_clock::now() - start < caller_spin) {
        if (!lane->busy.load(std::memory_order_acquire)) {
            std::lock_guard lock(lane->mutex);  // what the job wrote is visible from here
            return true;
        }
        relax();
    }
    auto back = [&] { return !lane->busy; };
    std::unique_lock lock(lane->mutex);
    bool finished = lane->finished.wait_until(
        lock, start + std::min<std::chrono::microseconds>(slow_after, deadline_), back);
    std::exception_ptr slow_failed;
    if (!finished && on_slow_) {
        lock.unlock();
        try {
            on_slow_();
        } catch (...) {
            slow_failed = std::current_exception();
        }
        lock.lock();
    }
    if (!finished) {
        finished = lane->finished.wait_until(lock, start + deadline_, back);
    }
    if (!finished) {
        stuck_->store(true);
        lane->stuck_drive = stuck_;
        lock.unlock();
        threads_->abandon(lane);
    }
    if (slow_failed) {
        std::rethrow_exception(slow_failed);
    }
    return finished;
}

bool DriveWorker::stuck() const {
    return stuck_->load();
}

}  // namespace voltab::doskernel
