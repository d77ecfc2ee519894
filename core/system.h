#pragma once

#include <string>

#include "core/key.h"
#include "core/program_data.h"
#include "core/report_state.h"
#include "dos/resident_service.h"
#include "platform/console/console.h"
#include "platform/pc/pc.h"
#include "window/window_toolkit.h"

namespace voltab::core {

// The running program: the PC it runs on, its console, and all of its own state. Routines
// take it by reference; nothing lives in globals.
struct System {
    System(pc::Pc& pc_, console::Console& console_) : pc(pc_), console(console_) {}

    pc::Pc& pc;
    console::Console& console;

    ProgramData data;
    window::WindowToolkit windows;
    dos::ResidentService service;
    ReportState report;

    int menu_item = 1;
    bool space_request = false;
    Key key;

    std::string command_line;  // for Place::external_command
    int exit_status = 0;       // for Place::ended
};

}  // namespace voltab::core
