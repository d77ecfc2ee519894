#include "app/path_field.h"

#ifndef VOLTAB_PATH_FIELD
#define VOLTAB_PATH_FIELD "PATH C:\\UTIL"
#endif

namespace voltab::app {

namespace {

constexpr size_t marker_length = 20;

constexpr std::string_view build_field = VOLTAB_PATH_FIELD;
static_assert(build_field.size() <= path_field_length,
              "VOLTAB_PATH_FIELD is longer than 24 characters");
static_assert(path_field_begin_marker.size() == marker_length);
static_assert(path_field_end_marker.size() == marker_length);

struct PathFieldBlock {
    char begin[marker_length];
    char field[path_field_length];
    char end[marker_length];
};

template <size_t N>
constexpr void fill(char (&out)[N], std::string_view text) {
    for (size_t i = 0; i < N; ++i) {
        out[i] = i < text.size() ? text[i] : ' ';
    }
}

constexpr PathFieldBlock make_block() {
    PathFieldBlock block{};
    fill(block.begin, path_field_begin_marker);
    fill(block.field, build_field);
    fill(block.end, path_field_end_marker);
    return block;
}

// Volatile and used, so the bytes stay in the binary and are read from there at run time.
[[gnu::used]] volatile const PathFieldBlock path_field_block = make_block();

}  // namespace

std::string path_field() {
    std::string out(path_field_length, ' ');
    for (size_t i = 0; i < path_field_length; ++i) {
        out[i] = path_field_block.field[i];
    }
    return out;
}

std::string build_data_file_path(std::string_view field) {
    std::string_view directory = field.size() > 5 ? field.substr(5) : std::string_view{};
    size_t blank = directory.find(' ');
    if (blank != std::string_view::npos) {
        directory = directory.substr(0, blank);
    }
    return std::string(directory) + "\\VOLTAB.DAT";
}

}  // namespace voltab::app
