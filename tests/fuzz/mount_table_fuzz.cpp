// Feeds arbitrary text as /proc/self/mountinfo: the parser must never crash, each mount point
// it keeps must be seen once (the last mount on it), the mount that holds a path must hold it,
// and the drives made of the table must take each letter once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dosbase/host_names.h"
#include "platform/host/mount_table.h"
#include "tests/fuzz/fuzz_check.h"

using voltab::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace voltab::host;
    std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::vector<Mount> visible = visible_mounts(text);
    std::set<std::string> points;
    for (const Mount& m : visible) {
        check(points.insert(m.mount_point).second);
    }
    for (const Mount& m : visible) {
        const std::string inside = m.mount_point + "/x";
        const Mount* holder = mount_holding(visible, inside);
        check(holder && voltab::dosbase::path_within(inside, holder->mount_point) &&
              holder->mount_point.size() >= m.mount_point.size());
    }

    const MountDrives drives =
        drives_of_mounts(visible, [](const std::string&) { return std::optional<uint64_t>(1); });
    std::array<bool, 26> taken{};
    for (const auto& d : drives.drives) {
        check(d.letter >= 'A' && d.letter <= 'Z' && !taken[size_t(d.letter - 'A')]);
        taken[size_t(d.letter - 'A')] = true;
    }
    return 0;
}
