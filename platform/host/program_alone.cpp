// The program without the helpers' side, linked only to prove that none of its own code calls
// into that side: such a call (a host call that could block on a share, in the program's own
// process) fails to link here. Never installed or run.
#include "platform/host/program_main.h"

int main(int argc, char** argv) {
    return voltab::host::program_main(argc, argv, voltab::hostlink::SpawnerEntry{});
}
