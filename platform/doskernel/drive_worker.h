#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace voltab::doskernel {

// The threads that make host calls. One thread serves the calls of every drive while they
// come back in time, so that a scan of many drives meets a thread that is awake. A thread
// whose call runs past its deadline is handed over to that call's drive and leaves when the
// call comes back; the next call gets a new thread.
class HostThreads {
  public:
    struct Lane;
    HostThreads() = default;
    ~HostThreads();  // the idle thread ends by itself; stuck ones end when their call returns
    HostThreads(const HostThreads&) = delete;
    HostThreads& operator=(const HostThreads&) = delete;

    std::shared_ptr<Lane> idle();                     // the serving thread, started if needed
    void abandon(const std::shared_ptr<Lane>& lane);  // its call is stuck: no more jobs for it

  private:
    static void serve(const std::shared_ptr<Lane>& lane);
    std::shared_ptr<Lane> current_;
};

// The host calls of one drive, each with a deadline. A call still running at its deadline
// is abandoned: the drive counts as stuck, and every later call fails at once until the stuck
// one comes back, so a drive never has more than one stuck thread. Nobody ever waits for a
// stuck call, no destructor either.
class DriveWorker {
  public:
    // `on_slow` is called once in a call not back after a frame's time, while the caller waits
    // (the screen is brought up to date there). Should it throw, the exception goes on once
    // the call has come back or been abandoned.
    explicit DriveWorker(std::chrono::milliseconds deadline,
                         std::shared_ptr<HostThreads> threads = std::make_shared<HostThreads>(),
                         std::function<void()> on_slow = {});
    DriveWorker(const DriveWorker&) = delete;
    DriveWorker& operator=(const DriveWorker&) = delete;

    // Runs `job` on a host thread; true when it finished before the deadline. `job` may
    // outlive this call (and this object): it must own everything it touches.
    bool run(std::function<void()> job);
    // A call past its deadline has not come back yet.
    bool stuck() const;

  private:
    std::chrono::milliseconds deadline_;
    std::shared_ptr<HostThreads> threads_;
    std::function<void()> on_slow_;
    std::shared_ptr<std::atomic<bool>> stuck_;
};

}  // namespace voltab::doskernel
