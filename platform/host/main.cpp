#include "platform/host/run.h"
#include "platform/host/usage.h"

int main(int argc, char** argv) {
    if (auto status = voltab::host::answer_command_line(argc, argv)) {
        return *status;
    }
    return voltab::host::run_program(voltab::host::process_environment());
}
