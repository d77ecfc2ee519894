#include "platform/host/program_main.h"
#include "platform/hostside/helper_processes.h"

int main(int argc, char** argv) {
    using namespace voltab;
    // The program's binary started afresh as its spawner of helper processes.
    if (hostside::started_as_spawner(argc, argv)) {
        hostside::run_spawner(hostlink::spawner_control_fd);
    }
    return host::program_main(argc, argv,
                              hostlink::SpawnerEntry{&hostside::run_spawner, "/proc/self/exe",
                                                     &hostside::run_helper_process});
}
