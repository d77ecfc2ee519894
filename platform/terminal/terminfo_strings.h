#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/key_sequences.h"
#include "platform/terminal/palette.h"

// What the loaded terminal description says, asked of ncurses' terminfo.
namespace voltab::terminal {

// "cup", for tiparm: its string from terminfo, or a format that moves nowhere.
const char* cursor_address_capability();
// The string capability `name`; empty where the description has none.
std::string capability(const char* name);
// The string capability `name` with `value` for its parameter.
std::string expanded(const char* name, int value);
// What the loaded description offers for colour, by what its setaf makes of colour numbers.
EntryColours loaded_entry_colours();
// The same of the description `name`, loaded for the look alone; nothing when there is none.
std::optional<EntryColours> entry_colours_of(const std::string& name, int fd);
// The keys the loaded description names, as the bytes they send.
std::vector<KeySequence> loaded_key_sequences(std::string_view term);

}  // namespace voltab::terminal
