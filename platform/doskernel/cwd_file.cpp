// At an ending the host directory of DOS's current drive and directory goes to the file
// named by VOLTAB_CWD_FILE, so a shell function can leave the user there.
#include <cerrno>

#include "platform/doskernel/dos_kernel.h"

namespace voltab::doskernel {

int DosKernel::write_cwd_file() {
    if (options_.cwd_file.empty()) {
        return 0;
    }
    // The file's own directory may hang as well: the write has a deadline too.
    std::optional<hostlink::DoneReply> reply =
        host_calls_->call(hostlink::request::WriteFile{options_.cwd_file, current_host_path()},
                          context_.wait_hooks());
    return reply ? reply->fault : ETIMEDOUT;
}

}  // namespace voltab::doskernel
