// How the kernel gets its answers from the drives: the drives' state asked of every drive at
// once, once a pass; the program search; the calls on no drive.
#include "platform/doskernel/dos_kernel.h"

namespace voltab::doskernel {

void DosKernel::ask_all(Drive::Use use, const DriveSet* which) {
    const uint64_t pass = context_.pass();
    helpers_->check();
    auto asked = [which](const std::unique_ptr<Drive>& d) {
        return d && (!which || (*which)[d->index()]);
    };
    // The drives to ask whose helper has gone (its process killed, say) get new helpers in one
    // launch, so one process again, rather than one each as each finds its own gone.
    std::vector<Drive*> orphaned;
    for (std::unique_ptr<Drive>& d : drives_) {
        if (asked(d) && !unmounted_[d->index()] && !d->state_fresh(use, pass) &&
            d->channel().needs_helper()) {
            orphaned.push_back(d.get());
        }
    }
    if (!orphaned.empty()) {
        std::vector<hostlink::Launched> helpers = helpers_->launch(orphaned.size());
        for (size_t i = 0; i < orphaned.size(); ++i) {
            orphaned[i]->channel().replace(std::move(helpers[i]));
        }
    }
    for (std::unique_ptr<Drive>& d : drives_) {
        if (asked(d)) {
            d->ask_state(use, pass);
        }
    }
}

void DosKernel::survey_drives() {
    ask_all(Drive::Use::directory);
}

void DosKernel::survey_pass(Drive& d, Drive::Use use) {
    if (!d.state_fresh(use, context_.pass())) {
        ask_all(use);
    }
}

std::vector<DriveStatus> DosKernel::drive_statuses() {
    std::vector<uint8_t> all;
    for (uint8_t i = 0; i < dosbase::drive_count; ++i) {
        if (drives_[i]) {
            all.push_back(i);
        }
    }
    return drive_statuses(all);
}

std::vector<DriveStatus> DosKernel::drive_statuses(const std::vector<uint8_t>& drives) {
    DriveSet which{};
    for (uint8_t i : drives) {
        if (mapped(i)) {
            which[i] = true;
        }
    }
    // All asked at once, before any answer is looked at: a drive that never answers (stuck, or
    // not mounted) is never fresh, and asking again at it would ask the others again too.
    ask_all(Drive::Use::space, &which);
    std::vector<DriveStatus> out;
    for (std::unique_ptr<Drive>& d : drives_) {
        if (!d || !which[d->index()]) {
            continue;
        }
        DriveStatus status;
        status.letter = char('A' + d->index());
        status.root = d->root();
        status.unmounted = unmounted_[d->index()];
        std::optional<hostlink::StateReply> state = d->look();
        status.answered = state.has_value();
        status.fault = state ? state->fault : 0;
        status.ready = state && state->ok();
        status.space_known = status.ready && state->space_fault == 0;
        if (status.space_known) {
            status.total_bytes = state->total_bytes;
            status.free_bytes = state->free_bytes;
        }
        out.push_back(std::move(status));
    }
    return out;
}

// ---- the interpreter's host ----

interpreter::CurrentPlace DosKernel::current_place() {
    settle_start();
    interpreter::CurrentPlace place;
    Drive* d = mapped_drive(current_drive_);
    if (!d) {
        place.host_path = options_.host_cwd;
        return place;
    }
    place.dos_path =
        std::string(1, char('A' + current_drive_)) + ":\\" + dosbase::dos_string(d->directory());
    // Asked once: where the drive does not answer, the place last found, or the table's
    // spelling (the root, for a path a link would take out of the drive).
    bool answered = false;
    const std::optional<std::string> path = d->host_path(d->directory(), &answered);
    place.reachable = answered && path;
    if (place.reachable) {
        remember_place(*path);
        place.host_path = *path;
    } else if (const std::string* found = found_place()) {
        place.host_path = *found;
    } else {
        place.host_path = path.value_or(d->root().path());
    }
    return place;
}

interpreter::Search DosKernel::search_on(hostlink::HelperChannel& channel,
                                         const std::string& directory, std::string_view name) {
    std::optional<hostlink::FoundReply> reply = channel.call(
        hostlink::request::FindProgram{directory, std::string(name)}, context_.wait_hooks());
    interpreter::Search out;
    if (!reply || reply->fault != 0) {
        out.answer = interpreter::Answer::no_answer;
    } else if (reply->found == hostlink::Found::yes) {
        out.answer = interpreter::Answer::found;
        out.path = reply->host_path;
    }
    return out;
}

interpreter::Search DosKernel::find_in_current_directory(std::string_view name) {
    settle_start();
    Drive* d = mapped_drive(current_drive_);
    if (!d) {
        return search_on(*host_calls_, options_.host_cwd, name);
    }
    return search_on(d->channel(), current_host_path(), name);
}

interpreter::Search DosKernel::find_in(const std::string& host_directory, std::string_view name) {
    return search_on(*host_calls_, host_directory, name);
}

bool DosKernel::executable(const std::string& path) {
    std::optional<hostlink::FoundReply> reply =
        host_calls_->call(hostlink::request::Executable{path}, context_.wait_hooks());
    return reply && reply->found == hostlink::Found::yes;
}

}  // namespace voltab::doskernel
