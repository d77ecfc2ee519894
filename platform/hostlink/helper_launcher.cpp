/*
 * Supplies the life used for helpers that have no process of their own to watch.
 */
#include "platform/hostlink/helper_launcher.h"

namespace voltab::hostlink {

namespace {

class SocketLife final : public HelperLife {
  public:
    bool dead() override { return false; }
};

}  // namespace

std::shared_ptr<HelperLife> lives_with_socket() {
    // It holds no state, so one object serves every caller.
    static const std::shared_ptr<HelperLife> life = std::make_shared<SocketLife>();
    return life;
}

}  // namespace voltab::hostlink
