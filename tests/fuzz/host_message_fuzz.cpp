// Feeds arbitrary bytes to the decoders of the helpers' messages, as a helper that went wrong
// (or something else on its socket) might send them: they must never crash or read past the
// bytes, and what they take must encode back to the very same bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/hostlink/host_request.h"
#include "tests/fuzz/fuzz_check.h"

using voltab::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace voltab::hostlink;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (std::optional<HostRequest> request = decode_request(bytes)) {
        check(encode(*request) == bytes);
    }
    if (std::optional<ReplyMessage> reply = decode_reply(bytes)) {
        check(encode(*reply) == bytes);
    }
    return 0;
}
