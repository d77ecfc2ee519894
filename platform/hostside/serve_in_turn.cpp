#include "platform/hostside/serve_in_turn.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/dosbase/timings.h"
#include "platform/hostside/serve_requests.h"

namespace voltab::hostside {

namespace {

using Clock = std::chrono::steady_clock;

// A thread's stack: what serving one request takes, many times over (a thread's default,
// 8 MiB, makes every start of a thread slower). The watch needs far less.
constexpr size_t server_stack_bytes = size_t(512) * 1024;
constexpr size_t watch_stack_bytes = size_t(64) * 1024;

// One socket with the desk that serves it.
struct Slot {
    int socket;
    std::unique_ptr<HelperDesk> desk;
    bool open = true;
};

// What the serving thread and its watch share.
struct Turns {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Slot> slots;
    std::optional<size_t> busy;  // the slot whose call is out now
    Clock::time_point since;     // when that call began
    uint64_t calls = 0;          // calls begun so far
    bool watch_idle = false;     // the watch sleeps until a call begins
    bool handed_off = false;     // the other slots have threads of their own
    bool finished = false;       // every slot this thread serves closed
    size_t serving = 0;          // threads that slots were handed to, still serving
    std::chrono::microseconds moment{};
    HostFs* fs = nullptr;
};

bool start_thread(void* (*run)(void*), void* argument, size_t stack_bytes) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return false;
    }
    pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, run, argument) == 0;
    pthread_attr_destroy(&attributes);
    return started;
}

struct Handed {
    int socket;
    std::unique_ptr<HelperDesk> desk;
    std::shared_ptr<Turns> turns;
};

void* serve_handed(void* argument) {
    std::unique_ptr<Handed> handed(static_cast<Handed*>(argument));
    serve_requests(handed->socket, *handed->desk);
    std::lock_guard lock(handed->turns->mutex);
    if (--handed->turns->serving == 0) {
        handed->turns->changed.notify_all();
    }
    return nullptr;
}

// Every open slot but the busy one on a thread of its own. Without a thread, the slot is
// closed: the kernel finds that drive's helper gone at its next call and gives it another.
void hand_off(const std::shared_ptr<Turns>& turns) {
    turns->handed_off = true;
    for (size_t i = 0; i < turns->slots.size(); ++i) {
        Slot& slot = turns->slots[i];
        if (!slot.open || i == *turns->busy) {
            continue;
        }
        slot.open = false;
        auto* handed = new Handed{slot.socket, std::move(slot.desk), turns};
        if (start_thread(serve_handed, handed, server_stack_bytes)) {
            ++turns->serving;
        } else {
            handed->desk->files.close_all(*turns->fs);
            ::close(handed->socket);
            delete handed;
        }
    }
}

// Once this thread is done: the threads it handed slots to, until they are done too.
void wait_for_handed(Turns& turns) {
    std::unique_lock lock(turns.mutex);
    turns.finished = true;
    turns.changed.notify_all();
    turns.changed.wait(lock, [&] { return turns.serving == 0; });
}

// The watch: asleep while no call is out, awake a moment after a call began; the other slots
// are handed off when that call is still out then.
void* watch(void* argument) {
    std::shared_ptr<Turns> turns = std::move(*static_cast<std::shared_ptr<Turns>*>(argument));
    delete static_cast<std::shared_ptr<Turns>*>(argument);
    std::unique_lock lock(turns->mutex);
    while (!turns->finished && !turns->handed_off) {
        if (!turns->busy) {
            turns->watch_idle = true;
            turns->changed.wait(lock, [&] { return turns->busy || turns->finished; });
            turns->watch_idle = false;
            continue;
        }
        const uint64_t call = turns->calls;
        const Clock::time_point due = turns->since + turns->moment;
        if (Clock::now() < due) {
            turns->changed.wait_until(lock, due);
            continue;
        }
        if (turns->busy && turns->calls == call) {
            hand_off(turns);
        }
    }
    return nullptr;
}

}  // namespace

void serve_in_turn(const std::vector<int>& sockets, HostFs& fs, std::chrono::microseconds moment) {
    auto turns = std::make_shared<Turns>();
    turns->moment = moment;
    turns->fs = &fs;
    for (int socket : sockets) {
        turns->slots.push_back(Slot{socket, std::make_unique<HelperDesk>(fs)});
    }
    auto* handed = new std::shared_ptr<Turns>(turns);
    if (!start_thread(watch, handed, watch_stack_bytes)) {
        // Nobody to watch the calls: a thread for each socket from the start.
        delete handed;
        {
            std::lock_guard lock(turns->mutex);
            turns->busy = turns->slots.size();
            hand_off(turns);
        }
        wait_for_handed(*turns);
        return;
    }
    std::string message;
    std::vector<pollfd> ready;
    std::vector<size_t> which;
    Clock::time_point last_reply{};
    for (;;) {
        ready.clear();
        which.clear();
        {
            std::lock_guard lock(turns->mutex);
            for (size_t i = 0; i < turns->slots.size(); ++i) {
                if (turns->slots[i].open) {
                    ready.push_back(pollfd{turns->slots[i].socket, POLLIN, 0});
                    which.push_back(i);
                }
            }
            if (ready.empty()) {
                break;
            }
        }
        // Right after a reply the next request is looked for a moment before the thread
        // sleeps: the kernel's calls come in runs.
        const bool spin = Clock::now() - last_reply < dosbase::request_spin;
        int n = ::poll(ready.data(), ready.size(), spin ? 0 : -1);
        if (n <= 0) {
            continue;
        }
        for (size_t k = 0; k < ready.size(); ++k) {
            if (ready[k].revents == 0) {
                continue;
            }
            const size_t i = which[k];
            Slot* slot = nullptr;
            {
                std::lock_guard lock(turns->mutex);
                slot = &turns->slots[i];
                turns->busy = i;
                turns->since = Clock::now();
                ++turns->calls;
                if (turns->watch_idle) {
                    turns->changed.notify_all();
                }
            }
            const Served served = serve_one(slot->socket, *slot->desk, message, false);
            bool alone = false;
            {
                std::lock_guard lock(turns->mutex);
                turns->busy.reset();
                alone = turns->handed_off;
                if (served == Served::ended) {
                    slot->open = false;
                }
            }
            if (served == Served::answered) {
                last_reply = Clock::now();
            }
            if (alone) {
                // The others went to threads of their own while this call was out.
                if (served == Served::ended) {
                    slot->desk->files.close_all(fs);
                    ::close(slot->socket);
                } else {
                    serve_requests(slot->socket, *slot->desk);
                }
                wait_for_handed(*turns);
                return;
            }
            if (served == Served::ended) {
                slot->desk->files.close_all(fs);
                ::close(slot->socket);
            }
        }
    }
    wait_for_handed(*turns);
}

}  // namespace voltab::hostside
