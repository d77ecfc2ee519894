#pragma once

#include <memory>
#include <vector>

namespace voltab::hostlink {

// One helper as the kernel sees it, beside its socket: whether it can still answer.
class HelperLife {
  public:
    virtual ~HelperLife() = default;
    // It will answer no more: killed, crashed, stopped (it is killed then) or never started.
    // A helper whose stuck thread keeps its process's sockets open counts as dead all the same
    // once its process was killed.
    virtual bool dead() = 0;
};

// The life of a helper that lives as long as its socket: a thread of the kernel's own process
// (tests). Never dead; its end shows as the socket's.
std::shared_ptr<HelperLife> lives_with_socket();

// A helper to ask: the kernel's end of its socket (SOCK_SEQPACKET, one message a request or a
// reply) and its life.
struct Launched {
    int socket = -1;  // -1: none could be had; every call fails at once
    std::shared_ptr<HelperLife> life = lives_with_socket();
};

// Where helpers come from.
class HelperLauncher {
  public:
    virtual ~HelperLauncher() = default;
    // `count` helpers at once (one helper process where they are processes).
    virtual std::vector<Launched> launch(size_t count) = 0;
    // A look at where helpers come from, at each pass over the drives: a spawner that ended is
    // reaped (no zombie of ours) and one that is stopped is killed. Cheap.
    virtual void check() {}
    Launched launch_one() { return std::move(launch(1).front()); }
};

// No helpers at all: every call fails at once.
class NoHelpers final : public HelperLauncher {
  public:
    std::vector<Launched> launch(size_t count) override { return std::vector<Launched>(count); }
};

}  // namespace voltab::hostlink
