#include "platform/doskernel/drive_worker.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace voltab::doskernel {

struct DriveWorker::State {
    std::mutex mutex;
    std::condition_variable wake;      // a job or the end for the thread
    std::condition_variable finished;  // the job came back
    std::function<void()> job;
    bool started = false;
    bool busy = false;  // a job is queued or running
    bool quit = false;
};

DriveWorker::DriveWorker(std::chrono::milliseconds deadline)
    : deadline_(deadline), state_(std::make_shared<State>()) {}

DriveWorker::~DriveWorker() {
    std::lock_guard lock(state_->mutex);
    state_->quit = true;
    state_->wake.notify_all();
}

bool DriveWorker::run(std::function<void()> job) {
    std::unique_lock lock(state_->mutex);
    if (state_->busy) {
        return false;
    }
    if (!state_->started) {
        state_->started = true;
        std::thread([state = state_] { serve(state); }).detach();
    }
    state_->job = std::move(job);
    state_->busy = true;
    state_->wake.notify_one();
    return state_->finished.wait_for(lock, deadline_, [this] { return !state_->busy; });
}

bool DriveWorker::stuck() const {
    std::lock_guard lock(state_->mutex);
    return state_->busy;
}

void DriveWorker::serve(const std::shared_ptr<State>& state) {
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->wake.wait(lock, [&] { return state->quit || state->job; });
        if (!state->job) {
            return;
        }
        std::function<void()> job = std::move(state->job);
        state->job = nullptr;
        lock.unlock();
        job();
        job = nullptr;  // release what the job owns outside the lock
        lock.lock();
        state->busy = false;
        state->finished.notify_all();
    }
}

}  // namespace voltab::doskernel
