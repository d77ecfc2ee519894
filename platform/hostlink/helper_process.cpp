/*
 * Makes a socket pair per helper wanted, passes the helpers' ends in batches to new processes, and
 * returns the kernel's ends, each with the life of its process. A batch is forked directly where
 * fork_batch() allows it; otherwise it goes to the spawner, which is started on demand and
 * replaced once if it does not take the batch. lives_ gathers the life of each process launched,
 * so that end_helpers() can end them.
 */
#include "platform/hostlink/helper_process.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/hostlink/process_state.h"
#include "platform/hostlink/socket_messages.h"
#include "platform/hostlink/spawner_link.h"

namespace voltab::hostlink {

// The spawner runs from the start here, which rules out direct forks for as long as it is there.
std::unique_ptr<HelperProcess> HelperProcess::start(SpawnerEntry entry) {
    std::unique_ptr<HelperProcess> helpers(new HelperProcess(std::move(entry)));
    if (!helpers->start_spawner()) {
        return nullptr;
    }
    return helpers;
}

// No spawner yet, so the first launch can fork directly; one is started only once fork_batch()
// declines.
std::unique_ptr<HelperProcess> HelperProcess::forking(SpawnerEntry entry) {
    return std::unique_ptr<HelperProcess>(new HelperProcess(std::move(entry)));
}

HelperProcess::~HelperProcess() {
    end_helpers();
    // The spawner goes last, because end_helpers() still reads its answers.
    spawner_.reset();
}

void HelperProcess::end_helpers() {
    // The spawner's word on every launch first: a helper whose pid has not been read yet (the
    // start's, stuck on a hung share) would be left running.
    check();
    // check() may just have dropped a spawner that ended.
    if (spawner_) {
        spawner_->take_answers(true);
    }
    for (const std::shared_ptr<ProcessLife>& life : lives_) {
        life->end();
    }
}

bool HelperProcess::start_spawner() {
    spawner_ = SpawnerLink::start(entry_.run, entry_.exe_path);
    if (!spawner_) {
        error_ = errno;
        return false;
    }
    return true;
}

void HelperProcess::check() {
    if (spawner_) {
        spawner_->check();
        if (spawner_->ended()) {
            spawner_.reset();
        }
    }
}

bool HelperProcess::fork_batch(const std::vector<int>& theirs, std::shared_ptr<ProcessLife>& life) {
    // fork() copies only the calling thread: a lock held by another thread would stay locked in
    // the child for good, so a direct fork needs a process with a single thread.
    if (!entry_.serve || spawner_ || own_thread_count() != 1) {
        return false;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Should serve() return, _exit ends the child before it can run on in the kernel's code,
        // and without running exit handlers or flushing buffers copied from the parent.
        entry_.serve(theirs);
        ::_exit(127);
    }
    if (pid < 0) {
        return false;
    }
    life = std::make_shared<ProcessLife>(std::weak_ptr<SpawnerLink>{});
    life->forked(pid, open_pidfd(pid));
    lives_.push_back(life);
    return true;
}

bool HelperProcess::send_batch(const std::vector<int>& theirs, std::shared_ptr<ProcessLife>& life) {
    if (fork_batch(theirs, life)) {
        return true;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!spawner_ && !start_spawner()) {
            return false;
        }
        // A new life for each attempt, since it is tied to the spawner that the batch is sent to.
        life = std::make_shared<ProcessLife>(spawner_);
        if (spawner_->send(theirs, life)) {
            lives_.push_back(life);
            return true;
        }
        spawner_.reset();  // it went since it was last seen: once more with a new one
    }
    error_ = EPIPE;
    return false;
}

std::vector<Launched> HelperProcess::launch(size_t count) {
    check();
    if (spawner_) {
        spawner_->take_answers(false);
    }
    for (const std::shared_ptr<ProcessLife>& life : lives_) {
        life->release_if_gone();
    }
    // Each entry begins with socket -1, so one whose socketpair fails already reads as having no
    // helper.
    std::vector<Launched> out(count);
    std::vector<int> theirs;
    std::vector<size_t> index;  // out's positions of theirs, in order
    for (size_t i = 0; i < count; ++i) {
        int sv[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
            error_ = errno;
            continue;
        }
        out[i].socket = sv[0];
        theirs.push_back(sv[1]);
        // If the second of three pairs fails, theirs holds two sockets and index is {0, 2}.
        index.push_back(i);
    }
    // Each batch is one helper process; should the spawner not take one, our ends of that
    // batch are closed, and the kernel finds those drives without a helper at once.
    for (size_t at = 0; at < theirs.size(); at += max_descriptors) {
        const size_t end = std::min(theirs.size(), at + max_descriptors);
        std::vector<int> batch(theirs.begin() + long(at), theirs.begin() + long(end));
        std::shared_ptr<ProcessLife> life;
        const bool sent = send_batch(batch, life);
        for (size_t k = at; k < end; ++k) {
            Launched& launched = out[index[k]];
            if (sent) {
                // One process serves the whole batch, so its drives share one life and lose their
                // helper together.
                launched.life = life;
            } else {
                ::close(launched.socket);
                launched.socket = -1;
            }
        }
    }
    // Closed whether sent or not: while a copy of the helper's end stayed open here, its exit
    // would not show as a hang-up on ours.
    for (int fd : theirs) {
        ::close(fd);
    }
    return out;
}

std::vector<pid_t> HelperProcess::helper_pids() {
    if (spawner_) {
        spawner_->take_answers(true);
    }
    std::vector<pid_t> pids;
    for (const std::shared_ptr<ProcessLife>& life : lives_) {
        if (life->pid() > 0) {
            pids.push_back(life->pid());
        }
    }
    return pids;
}

}  // namespace voltab::hostlink
