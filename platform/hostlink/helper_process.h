#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hostlink/helper_launcher.h"

namespace voltab::hostlink {

class ProcessLife;
class SpawnerLink;

// The spawner's control socket in a spawner started as the program's binary, and its name.
inline constexpr int spawner_control_fd = 3;
inline constexpr std::string_view spawner_name = "voltab-spawner";

// How a spawner starts: `run` (the helpers' side, which the program's own code never links) in
// a fork of this process while it has one thread, the cheapest start; else, where a fork of a
// process with threads is not safe, the binary `exe_path` started afresh as spawner_name, whose
// entry runs `run` on spawner_control_fd.
//
// `serve` (the helpers' side too), where given, is a helper process's own work on its sockets:
// HelperProcess::forking() runs it in a fork of this process, with no spawner between, while
// this process has one thread.
struct SpawnerEntry {
    void (*run)(int control) = nullptr;
    std::string exe_path = "/proc/self/exe";
    void (*serve)(const std::vector<int>& sockets) = nullptr;
};

// The helpers in processes of their own, one thread each. A call stuck on a dead share (an
// uninterruptible wait in the kernel that no signal ends) then holds only its thread in such a
// process, never the program's own process, which can end at once whatever its helpers do.
//
// Helper processes come from a spawner: a small process that makes no host call of its own, so
// nothing holds it, started before the program starts any thread. Each launch() is one new
// helper process with a thread for each socket. A helper process is dead when its process is
// (killed, crashed, stopped), not when its sockets close: a killed process whose stuck thread
// still holds its sockets is dead all the same, and a stopped one is killed. The spawner is
// replaced the same way at the next launch. The spawner and the helpers leave the program's
// session and terminal and keep none of its descriptors but their own sockets; when this ends,
// every helper process is killed (and continued, so that a stopped one goes at once); one stuck
// in the kernel goes as soon as its call returns.
class HelperProcess final : public HelperLauncher {
  public:
    // Nothing when no spawner can be started (errno says why).
    static std::unique_ptr<HelperProcess> start(SpawnerEntry entry);
    // No spawner yet: every launch while there is no spawner and this process has one thread
    // is a helper process forked here (the entry's `serve`), the cheapest start of all, for a
    // look at the drives that launches once. A launch once this process has threads (or
    // without `serve`, or where the fork failed) starts a spawner first, and later launches go
    // to it while it lasts.
    static std::unique_ptr<HelperProcess> forking(SpawnerEntry entry);
    ~HelperProcess() override;
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Never waits for the spawner. Sockets of -1 where no spawner could be had (error() then
    // says why); a socket whose helper process could not be made finds its helper dead.
    std::vector<Launched> launch(size_t count) override;
    // The errno of the last launch that failed, 0 while none has.
    int error() const { return error_; }
    // The helper processes started so far, oldest first (some may have ended); waits for the
    // spawner's word on the launches before.
    std::vector<pid_t> helper_pids();
    // A spawner that ended is reaped and one that is stopped killed: the next launch starts
    // a new one.
    void check() override;
    // Every helper process started so far killed (and continued, were it stopped).
    void end_helpers();

  private:
    explicit HelperProcess(SpawnerEntry entry) : entry_(std::move(entry)) {}
    bool start_spawner();
    // A helper process forked here on `theirs`; false where it cannot be (the process has
    // threads, or no `serve`, or the fork failed).
    bool fork_batch(const std::vector<int>& theirs, std::shared_ptr<ProcessLife>& life);
    // The lives of `count` sockets' launch on the spawner, or false when it did not take them.
    bool send_batch(const std::vector<int>& theirs, std::shared_ptr<ProcessLife>& life);

    SpawnerEntry entry_;
    std::shared_ptr<SpawnerLink> spawner_;
    std::vector<std::shared_ptr<ProcessLife>> lives_;  // every launch, oldest first
    int error_ = 0;
};

}  // namespace voltab::hostlink
