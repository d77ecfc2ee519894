#include "app/startup.h"

#include "app/path_field.h"
#include "app/texts.h"
#include "dos/resident_service.h"

namespace voltab::app {

Place start_up(System& sys) {
    int16_t function = 1;
    int16_t status = 0;
    dos::service_control(sys.pc, sys.service, function, status);
    sys.data.title_text = std::string(text::title);
    sys.data.data_file_path = build_data_file_path(path_field());
    for (int i = first_drive; i <= last_drive; ++i) {
        sys.data.drive_roots[size_t(i)] = std::string{drive_letter(i), ':', '\\'};
    }
    sys.windows.allocate();
    return Place::main_screen;
}

}  // namespace voltab::app
