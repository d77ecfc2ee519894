// At an ending the host directory of DOS's current drive and directory goes to the file
// named by VOLTAB_CWD_FILE, so a shell function can leave the user there.
#include "platform/doskernel/dos_kernel.h"
#include "platform/doskernel/replace_file.h"

namespace voltab::doskernel {

void DosKernel::write_cwd_file() {
    if (options_.cwd_file.empty()) {
        return;
    }
    std::string directory = current_host_path();
    // The file's own directory may hang as well: the write has a deadline too.
    host_worker_.run([path = options_.cwd_file, directory] { replace_file(path, directory); });
}

}  // namespace voltab::doskernel
