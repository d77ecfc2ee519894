#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace voltab::doskernel {

// One thread that makes the host calls of one drive, with a deadline. A call still running
// at its deadline is abandoned: the worker counts as stuck, and every later call fails at
// once until the stuck one comes back. Nobody ever waits for a stuck call, the destructor
// neither: the thread is detached and ends by itself when its call returns.
class DriveWorker {
  public:
    explicit DriveWorker(std::chrono::milliseconds deadline);
    ~DriveWorker();
    DriveWorker(const DriveWorker&) = delete;
    DriveWorker& operator=(const DriveWorker&) = delete;

    // Runs `job` on the worker thread; true when it finished before the deadline. `job` may
    // outlive this call (and this object): it must own everything it touches.
    bool run(std::function<void()> job);
    // A call past its deadline has not come back yet.
    bool stuck() const;

  private:
    struct State;
    static void serve(const std::shared_ptr<State>& state);
    std::chrono::milliseconds deadline_;
    std::shared_ptr<State> state_;
};

}  // namespace voltab::doskernel
