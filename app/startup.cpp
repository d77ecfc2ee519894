#include "app/startup.h"

#include "app/path_field.h"
#include "app/texts.h"
#include "dos/resident_service.h"

namespace voltab::app {

core::Place start_up(core::System& sys) {
    int16_t function = 1;
    int16_t status = 0;
    dos::service_control(sys.pc, sys.service, function, status);
    sys.data.title_text = std::string(text::title);
    sys.data.data_file_path = build_data_file_path(path_field());
    for (int i = core::first_drive; i <= core::last_drive; ++i) {
        sys.data.drive_roots[size_t(i)] = std::string{core::drive_letter(i), ':', '\\'};
    }
    sys.windows.allocate();
    return core::Place::main_screen;
}

}  // namespace voltab::app
