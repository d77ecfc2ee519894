#pragma once

#include <sys/types.h>

#include <memory>
#include <vector>

#include "platform/doskernel/host_fs.h"

namespace voltab::doskernel {

// Where helpers come from: a launch gives the kernel's ends of sockets (SOCK_SEQPACKET, one
// message a request or a reply) on each of which a new helper serves host requests.
class HelperLauncher {
  public:
    virtual ~HelperLauncher() = default;
    // `count` helpers at once; -1 for each one that cannot be had.
    virtual std::vector<int> launch(size_t count) = 0;
    int launch_one() { return launch(1).front(); }
};

namespace helper {
// Serves the requests that come on `socket`, one reply each and in order, with `fs`, until
// the kernel closes its end; then closes the files it holds. A thread of the helper process
// runs this; so does a test's thread with host calls of its own.
void serve_requests(int socket, HostFs& fs);
}  // namespace helper

// The helpers in processes of their own, one thread each. A call stuck on a dead share (an
// uninterruptible wait in the kernel that no signal ends) then holds only its thread in such a
// process, never the program's own process, which can end at once whatever its helpers do.
//
// start() forks a spawner: a small process of one thread that makes no host call of its own, so
// nothing holds it. Start it before the program starts any thread, so that the fork copies a
// process of one thread and little memory. Each launch() asks the spawner for a new helper
// process with a thread for each socket: a helper process that died (killed, out of memory, a
// crash in a filesystem's client library) is replaced at any time, threads or not, by the
// next launch. The spawner is the program's child, which never waits on a share and is reaped
// when it is given up; it reaps its own helpers, which are not the program's children. It and
// its helpers leave the program's session and terminal, keep none of its descriptors but their
// own sockets, and end when the program closes its ends, or ends. A helper process is gone for
// good once the calls stuck in it, if any, have come back.
class HelperProcess final : public HelperLauncher {
  public:
    // Nothing when it cannot be started (errno says why).
    static std::unique_ptr<HelperProcess> start();
    ~HelperProcess() override;
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Never waits for the spawner. -1 for every socket the spawner cannot be given (error()
    // then says why); a socket whose helper process could not be made finds no helper at its
    // first use.
    std::vector<int> launch(size_t count) override;
    // The errno of the last launch that failed, 0 while none has.
    int error() const { return error_; }
    // The helper processes started so far, oldest first (some may have ended); waits for the
    // spawner's word on the launches before.
    const std::vector<pid_t>& helper_pids();

  private:
    HelperProcess(int control, pid_t spawner) : control_(control), spawner_(spawner) {}
    // Gives the spawner up (for `error`, 0 at the end): its control socket closed, it ends, and
    // it is reaped.
    void lose_spawner(int error);
    // Hands `sockets` (theirs) to the spawner for one helper process; false with error_ set.
    bool spawn(const std::vector<int>& sockets);
    // The spawner's answers to the launches so far: those there now, or all of them.
    void take_answers(bool wait);

    int control_;
    pid_t spawner_;  // the program's one child of these, reaped when it is given up
    int error_ = 0;
    size_t answers_due_ = 0;
    std::vector<pid_t> helper_pids_;
};

}  // namespace voltab::doskernel
