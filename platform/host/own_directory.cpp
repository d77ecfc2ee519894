#include "platform/host/own_directory.h"

#include <cstring>

#include "platform/dosbase/dos_path.h"
#include "platform/dosbase/host_names.h"
#include "platform/host/drive_letters.h"
#include "platform/host/first_notes.h"
#include "platform/host/settings.h"
#include "platform/hostlink/helper_channel.h"

namespace voltab::host {

namespace {

constexpr std::string_view not_in_time = "it did not answer in time";

std::string why(const std::optional<hostlink::Outcome>& outcome) {
    return !outcome ? std::string(not_in_time) : std::strerror(outcome->fault);
}

// The drives as the first notes describe them: each with the mount that holds it, and U:.
std::vector<NotedDrive> noted(const std::vector<doskernel::DriveMapping>& drives,
                              const std::vector<Mount>& visible, const std::string& directory) {
    std::vector<NotedDrive> out;
    for (const doskernel::DriveMapping& d : drives) {
        NotedDrive n{d.letter, d.root.path(), std::nullopt, false};
        if (const Mount* m = mount_holding(visible, d.root.path()); m && !d.unmounted) {
            n.mount = *m;
        }
        out.push_back(std::move(n));
    }
    out.push_back(NotedDrive{user_drive_letter, directory, std::nullopt, true});
    return out;
}

std::string lines_of(const std::vector<LetterLine>& lines) {
    std::string out;
    for (const LetterLine& line : lines) {
        out += (out.empty() ? " " : ", ") + std::string(1, line.letter) + ": " + line.directory;
    }
    return out;
}

}  // namespace

OwnDrives own_drives(const std::string& directory, const MountDrives& mounts,
                     const std::vector<Mount>& visible, hostlink::HelperLauncher& helpers,
                     dosbase::Deadline deadline, const Keeping& keeping,
                     const hostlink::WaitHooks& hooks) {
    OwnDrives out;
    const std::string letters_path = letters_file_path(directory);
    hostlink::HelperChannel host(&helpers, deadline, hostlink::HelperChannel::OnStuck::replace,
                                 hostlink::Launched{});
    auto as_mount_table = [&](const std::string& what) {
        out.drives = mounts.drives;
        out.unlettered = mounts.unlettered;
        out.told.push_back(what + "; the drive letters are the mount table's this time");
        return out;
    };

    const std::optional<hostlink::ContentsReply> read =
        host.call(hostlink::request::ReadSmallFile{letters_path, letters_file_limit}, hooks);
    if (!read || read->fault != 0) {
        std::optional<hostlink::Outcome> outcome;
        if (read) {
            outcome = *read;
        }
        return as_mount_table("the drive letters file " + letters_path +
                              " cannot be read: " + why(outcome));
    }
    const bool exists = read->found == hostlink::Found::yes;
    LettersFile file;
    if (exists) {
        std::string error;
        std::optional<LettersFile> parsed = parse_letters_file(read->contents, directory, error);
        if (!parsed) {
            return as_mount_table(letters_path + ", " + error + " (it is left as it is)");
        }
        file = std::move(*parsed);
    }
    KeptLetters kept = keep_letters(file, mounts, visible);
    out.drives = kept.drives;
    out.unlettered = std::move(kept.unlettered);
    if (!keeping.letters) {
        return out;
    }

    if (exists) {
        if (kept.added.empty()) {
            return out;
        }
        const std::string text = letters_file_with(read->contents, kept.added);
        const std::optional<hostlink::DoneReply> done = host.call(
            hostlink::request::AppendFile{letters_path, text.substr(read->contents.size())}, hooks);
        if (done && done->fault == 0) {
            out.told.push_back("new mounts have their drive letters kept in " + letters_path + ":" +
                               lines_of(kept.added));
        } else {
            std::optional<hostlink::Outcome> outcome;
            if (done) {
                outcome = *done;
            }
            out.told.push_back("the drive letters of new mounts cannot be kept in " + letters_path +
                               " (" + why(outcome) + "):" + lines_of(kept.added));
        }
        return out;
    }

    // A first run: the notes first, only into a directory made now, so that a notes file the
    // user removed from a directory of theirs stays removed.
    bool notes_made = false;
    if (keeping.notes_host_path) {
        const std::optional<hostlink::MadeReply> made = host.call(
            hostlink::request::CreateFile{*keeping.notes_host_path,
                                          first_notes_file(noted(out.drives, visible, directory)),
                                          true},
            hooks);
        notes_made = made && made->made;
    }
    const std::optional<hostlink::MadeReply> made = host.call(
        hostlink::request::CreateFile{letters_path, letters_file_text(kept.added), false}, hooks);
    if (!made || made->fault != 0) {
        std::optional<hostlink::Outcome> outcome;
        if (made) {
            outcome = *made;
        }
        out.told.push_back("the drive letters cannot be kept in " + letters_path + ": " +
                           why(outcome));
    } else if (notes_made) {
        out.told.push_back("first run: made the notes file " + *keeping.notes_host_path + " (" +
                           keeping.notes_dos_path + "), a note for each drive, and the drive " +
                           "letters file " + letters_path + "; edit them to choose");
    } else if (made->made) {
        out.told.push_back("the drive letters are kept in " + letters_path +
                           " from now on; edit it to choose them");
    }
    return out;
}

std::optional<std::string> on_own_drive(const std::string& dos_path, const std::string& directory) {
    const std::optional<dosbase::DrivePrefix> prefix = dosbase::split_drive(dos_path);
    if (!prefix || prefix->drive != uint8_t(user_drive_letter - 'A')) {
        return std::nullopt;
    }
    const std::optional<dosbase::DosPath> path = dosbase::normalize_dos_path(prefix->rest, {});
    if (!path || path->empty()) {
        return std::nullopt;
    }
    // DOS spells its names in capitals, as the template's VOLTAB.DAT is.
    std::string out = directory;
    for (const std::string& part : *path) {
        out = dosbase::join_host(out, dosbase::ascii_upper(part));
    }
    return out;
}

}  // namespace voltab::host
