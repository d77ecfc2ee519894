#pragma once

#include <functional>
#include <memory>

namespace voltab::hostside {

// A host call made on a thread of its own while the caller makes another, so that calls that
// each cost a round trip to a share's server cost one together. The thread is made at the
// first call and kept for the next.
class Alongside {
  public:
    Alongside() = default;
    // A call still out is left to its thread, which ends after it.
    ~Alongside();
    Alongside(const Alongside&) = delete;
    Alongside& operator=(const Alongside&) = delete;

    // Starts `call` (0 or an errno); what it touches must outlive result().
    void start(std::function<int()> call);
    // Waits for the call started last: its result (where no thread could be made, the call is
    // made here now, one after the other).
    int result();

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
    std::function<int()> alone_;  // a call to make here, where no thread could be had
};

}  // namespace voltab::hostside
