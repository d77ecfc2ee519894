/*
 * Runs one call at a time on a kept worker thread, handed over through a block both sides share
 * under one mutex. start() puts the call in the slot and clears `done`, work() takes it and leaves
 * the result, and result() waits for `done`. There is one slot and one result, so each start() is
 * to be followed by its result() before the next.
 */
#include "platform/hostside/alongside.h"

#include <condition_variable>
#include <mutex>

#include "platform/hostside/threads.h"

namespace voltab::hostside {

namespace {

// What one call needs of a stack, many times over.
constexpr size_t stack_bytes = size_t(256) * 1024;

}  // namespace

// Held by shared_ptr on both sides, so a worker still in a call keeps it when the Alongside is
// gone.
struct Alongside::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::function<int()> call;
    bool has_call = false;
    bool done = false;
    bool quit = false;
    int result = 0;
};

namespace {

void* work(void* argument) {
    auto* handed = static_cast<std::shared_ptr<Alongside::Shared>*>(argument);
    std::shared_ptr<Alongside::Shared> shared = std::move(*handed);
    delete handed;
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->changed.wait(lock, [&] { return shared->has_call || shared->quit; });
        // Looked at before the call, so one not yet taken up when `quit` comes is never made.
        if (shared->quit) {
            return nullptr;
        }
        std::function<int()> call = std::move(shared->call);
        shared->has_call = false;
        // The call may block; the mutex is free meanwhile, so the destructor need not wait for it.
        lock.unlock();
        const int result = call();
        lock.lock();
        shared->result = result;
        shared->done = true;
        shared->changed.notify_all();
    }
}

// The worker for `shared`, detached; false when no thread could be made.
bool start_worker(const std::shared_ptr<Alongside::Shared>& shared) {
    // The thread entry takes one pointer: work() deletes this copy, or the failure branch does.
    auto* argument = new std::shared_ptr<Alongside::Shared>(shared);
    const bool started = start_thread(work, argument, stack_bytes);
    if (!started) {
        delete argument;
    }
    return started;
}

}  // namespace

Alongside::~Alongside() {
    if (shared_) {
        std::lock_guard lock(shared_->mutex);
        shared_->quit = true;
        shared_->changed.notify_all();
    }
}

void Alongside::start(std::function<int()> call) {
    if (!shared_) {
        auto shared = std::make_shared<Shared>();
        if (!start_worker(shared)) {
            alone_ = std::move(call);  // no thread: made when its result is asked for
            return;
        }
        shared_ = std::move(shared);
    }
    std::lock_guard lock(shared_->mutex);
    shared_->call = std::move(call);
    shared_->has_call = true;
    shared_->done = false;
    shared_->changed.notify_all();
}

int Alongside::result() {
    if (alone_) {
        std::function<int()> call = std::move(alone_);
        alone_ = nullptr;
        return call();
    }
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(lock, [&] { return shared_->done; });
    return shared_->result;
}

}  // namespace voltab::hostside
