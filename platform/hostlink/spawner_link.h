#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/hostlink/helper_launcher.h"

namespace voltab::hostlink {

class SpawnerLink;

// One launch's helper process, as the kernel sees it: told by the spawner's answer (its pid,
// and a pidfd of it), dead when its process is (ended, killed though a stuck thread keeps it,
// or stopped, when it is killed), never by its sockets.
class ProcessLife final : public HelperLife {
  public:
    explicit ProcessLife(std::weak_ptr<SpawnerLink> spawner) : spawner_(std::move(spawner)) {}
    ~ProcessLife() override;
    ProcessLife(const ProcessLife&) = delete;
    ProcessLife& operator=(const ProcessLife&) = delete;

    // The spawner's answer: the pid (or -errno) and a pidfd of it (-1 where none came).
    void answer(int32_t answer, int pidfd);
    // Its spawner went before it answered: the process was never made, or is out of reach.
    void unanswered() { answered_ = true; }
    // A process this one forked itself (its own child, reaped once it has ended), with a
    // pidfd of it (-1 where none could be opened).
    void forked(pid_t pid, int pidfd);

    bool dead() override;
    // Killed, and continued so that a stopped one goes at once too.
    void end();
    pid_t pid() const { return pid_; }
    // Its descriptor let go once the process has ended for good (the pid is kept).
    void release_if_gone();

  private:
    using Clock = std::chrono::steady_clock;
    void close_pidfd();

    std::weak_ptr<SpawnerLink> spawner_;
    bool answered_ = false;
    bool dead_ = false;
    bool own_child_ = false;
    Clock::time_point alive_at_{};  // when it was last found alive
    pid_t pid_ = 0;
    int pidfd_ = -1;
};

// The program's one spawner now (its child): its control socket, and the launches it has not
// answered yet, in order.
class SpawnerLink {
  public:
    SpawnerLink(int control, pid_t pid) : control_(control), pid_(pid) {}
    ~SpawnerLink() { end(); }
    SpawnerLink(const SpawnerLink&) = delete;
    SpawnerLink& operator=(const SpawnerLink&) = delete;

    // A spawner started on `control` (theirs): forked into `run` while this process has one
    // thread, else the binary `exe_path` started afresh (see SpawnerEntry); nothing with errno
    // when it cannot be.
    static std::shared_ptr<SpawnerLink> start(void (*run)(int control),
                                              const std::string& exe_path);

    bool ended() const { return control_ < 0; }

    // One launch: `theirs` for one helper process, whose answer goes to `life`; false when the
    // spawner did not take it.
    bool send(const std::vector<int>& theirs, const std::shared_ptr<ProcessLife>& life);
    // The answers there now, or all of them.
    void take_answers(bool wait);
    // A spawner that ended is reaped, one that is stopped is killed and reaped.
    void check();
    // Killed (it makes no host call, so it goes at once) and reaped.
    void end();

  private:
    void lose();

    int control_;
    pid_t pid_;  // the program's child, reaped when it ends
    std::deque<std::weak_ptr<ProcessLife>> unanswered_;
};

}  // namespace voltab::hostlink
