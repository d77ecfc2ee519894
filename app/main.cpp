#include "platform/host/run.h"

int main() {
    return voltab::host::run_program(voltab::host::process_environment());
}
