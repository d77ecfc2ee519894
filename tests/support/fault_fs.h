#pragma once

// Host calls with faults injected below the kernel: an errno for one kind of call under a
// path, or a call that blocks until the test lets it go.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/hostside/host_fs.h"
#include "platform/hostside/host_lookup.h"
#include "tests/harness/wait_until.h"

namespace voltab::test {

enum class Call { stat, lstat, statvfs, list, probe, real_path, mkdir, rmdir, open, read, close };

class FaultFs final : public hostside::ForwardingFs {
  public:
    // `error` for `call` on paths within `under` (reads: every descriptor), `times` times
    // (-1: always).
    void fail(Call call, std::string under, int error, int times = -1) {
        std::lock_guard lock(mutex_);
        call_ = call;
        under_ = std::move(under);
        error_ = error;
        times_ = times;
    }
    // `call` blocks until release().
    void block(Call call, std::string under) {
        std::lock_guard lock(mutex_);
        blocked_call_ = call;
        blocked_under_ = std::move(under);
        open_ = false;
    }
    void release() {
        std::lock_guard lock(mutex_);
        open_ = true;
        gate_.notify_all();
    }
    int calls_blocked() const { return blocked_count_; }
    // Waits at most `limit` until `count` calls are held.
    bool wait_blocked(int count, std::chrono::milliseconds limit) const {
        return harness::wait_until(
            limit, [&] { return calls_blocked() >= count; }, std::chrono::milliseconds(1));
    }

    int stat(const std::string& p, struct stat& out) override {
        return hook(Call::stat, p, [&] { return ForwardingFs::stat(p, out); });
    }
    int lstat(const std::string& p, struct stat& out) override {
        return hook(Call::lstat, p, [&] { return ForwardingFs::lstat(p, out); });
    }
    int statvfs(const std::string& p, struct statvfs& out) override {
        return hook(Call::statvfs, p, [&] { return ForwardingFs::statvfs(p, out); });
    }
    int list_directory(const std::string& p, std::vector<std::string>& names) override {
        return hook(Call::list, p, [&] { return ForwardingFs::list_directory(p, names); });
    }
    int probe_listing(const std::string& p) override {
        return hook(Call::probe, p, [&] { return ForwardingFs::probe_listing(p); });
    }
    int real_path(const std::string& p, std::string& out) override {
        return hook(Call::real_path, p, [&] { return ForwardingFs::real_path(p, out); });
    }
    int access(const std::string& p, int mode) override { return ForwardingFs::access(p, mode); }
    int make_directory(const std::string& p) override {
        return hook(Call::mkdir, p, [&] { return ForwardingFs::make_directory(p); });
    }
    int remove_directory(const std::string& p) override {
        return hook(Call::rmdir, p, [&] { return ForwardingFs::remove_directory(p); });
    }
    int open_read(const std::string& p, int& fd) override {
        return hook(Call::open, p, [&] { return ForwardingFs::open_read(p, fd); });
    }
    int read(int fd, char* buffer, size_t count, size_t& got) override {
        return hook(Call::read, "/", [&] { return ForwardingFs::read(fd, buffer, count, got); });
    }
    int close(int fd) override {
        ++closed_count_;
        return ForwardingFs::close(fd);
    }
    int files_closed() const { return closed_count_; }

  private:
    template <class F>
    int hook(Call call, const std::string& path, F real) {
        std::unique_lock lock(mutex_);
        if (blocked_call_ == call && dosbase::path_within(path, blocked_under_) && !open_) {
            ++blocked_count_;
            gate_.wait(lock, [&] { return open_; });
        }
        if (call_ == call && times_ != 0 && dosbase::path_within(path, under_)) {
            if (times_ > 0) {
                --times_;
            }
            return error_;
        }
        lock.unlock();
        return real();
    }

    std::mutex mutex_;
    std::condition_variable gate_;
    std::optional<Call> call_;
    std::string under_;
    int error_ = 0;
    int times_ = 0;
    std::optional<Call> blocked_call_;
    std::string blocked_under_;
    bool open_ = true;
    std::atomic<int> blocked_count_ = 0;
    std::atomic<int> closed_count_ = 0;
};

}  // namespace voltab::test
