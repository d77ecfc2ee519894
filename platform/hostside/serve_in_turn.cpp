#include "platform/hostside/serve_in_turn.h"

#include <poll.h>
#include <pthread.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "platform/dosbase/timings.h"
#include "platform/hostside/serve_requests.h"
#include "platform/hostside/threads.h"

namespace voltab::hostside {

namespace {

using Clock = std::chrono::steady_clock;

// A thread's stack: what serving one request takes, many times over.
constexpr size_t server_stack_bytes = size_t(512) * 1024;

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
    bool watch_idle = false;     // the watch sleeps until a call begins
    bool handed_off = false;     // the other slots have threads of their own
    bool finished = false;       // every slot this thread serves closed
    size_t serving = 0;          // threads that slots were handed to, still serving
    std::chrono::microseconds moment{};
};

struct Handed {
    int socket;
    std::unique_ptr<HelperDesk> desk;
    std::shared_ptr<Turns> turns;
    std::optional<Received> first;  // a request read and not yet answered
};

void* serve_handed(void* argument) {
    std::unique_ptr<Handed> handed(static_cast<Handed*>(argument));
    if (handed->first &&
        answer_request(handed->socket, *handed->desk, handed->first->request) == Served::ended) {
        end_served(handed->socket, *handed->desk);
    } else {
        serve_requests(handed->socket, *handed->desk);
    }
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
        auto* handed = new Handed{slot.socket, std::move(slot.desk), turns, std::nullopt};
        if (start_thread(serve_handed, handed, server_stack_bytes)) {
            ++turns->serving;
        } else {
            end_served(handed->socket, *handed->desk);
            delete handed;
        }
    }
}

// A share's state: its calls each cost a round trip to its server, made at the same time as
// the other shares' on a thread of its own from its first state on (in turn, they would cost
// a round trip each, one after the other).
bool goes_alone(const Received& received) {
    const auto* state =
        received.request ? std::get_if<hostlink::request::State>(&*received.request) : nullptr;
    return state && state->at_once;
}

// The slot `i` on a thread of its own, `first` its request to answer first: false where no
// thread could be made (the slot stays in turn).
bool hand_over(const std::shared_ptr<Turns>& turns, size_t i, Received first) {
    Slot& slot = turns->slots[i];
    auto* handed = new Handed{slot.socket, std::move(slot.desk), turns, std::move(first)};
    if (!start_thread(serve_handed, handed, server_stack_bytes)) {
        slot.desk = std::move(handed->desk);
        delete handed;
        return false;
    }
    slot.open = false;
    ++turns->serving;
    return true;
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
void watch(const std::shared_ptr<Turns>& turns) {
    std::unique_lock lock(turns->mutex);
    while (!turns->finished && !turns->handed_off) {
        if (!turns->busy) {
            // Awake a moment longer after a call: calls in a row then need no waking each.
            if (const Clock::time_point awake_until = turns->since + turns->moment;
                Clock::now() < awake_until) {
                turns->changed.wait_until(lock, awake_until);
                continue;
            }
            turns->watch_idle = true;
            turns->changed.wait(lock, [&] { return turns->busy || turns->finished; });
            turns->watch_idle = false;
            continue;
        }
        const Clock::time_point due = turns->since + turns->moment;
        if (Clock::now() < due) {
            turns->changed.wait_until(lock, due);
            continue;
        }
        hand_off(turns);
    }
}

// What serving one slot's request came to.
enum class Turn {
    next,   // the next slot's turn
    alone,  // the others went to threads of their own while it was out: this thread goes on
            // with this slot alone (done already, where it ended)
};

// The request waiting on slot `i`, served in its turn (a share's state handed over with its
// slot to a thread of its own instead); `last_reply` set when a reply went.
Turn serve_slot(const std::shared_ptr<Turns>& turns, size_t i, std::string& message,
                Clock::time_point& last_reply) {
    Slot& slot = turns->slots[i];
    {
        std::lock_guard lock(turns->mutex);
        turns->busy = i;
        turns->since = Clock::now();
        if (turns->watch_idle) {
            turns->changed.notify_all();
        }
    }
    Received received = receive_request(slot.socket, message, false);
    Served served = received.served;
    {
        std::lock_guard lock(turns->mutex);
        if (served == Served::answered && !turns->handed_off && goes_alone(received) &&
            hand_over(turns, i, received)) {
            turns->busy.reset();
            return Turn::next;
        }
    }
    if (served == Served::answered) {
        served = answer_request(slot.socket, *slot.desk, received.request);
        last_reply = Clock::now();
    }
    bool alone = false;
    {
        std::lock_guard lock(turns->mutex);
        turns->busy.reset();
        alone = turns->handed_off;
        if (served == Served::ended) {
            slot.open = false;
        }
    }
    if (served == Served::ended) {
        end_served(slot.socket, *slot.desk);
    } else if (alone) {
        serve_requests(slot.socket, *slot.desk);
    }
    return alone ? Turn::alone : Turn::next;
}

// The open slots' sockets to poll, and which slot each is; false when none is open.
bool open_slots(Turns& turns, std::vector<pollfd>& ready, std::vector<size_t>& which) {
    ready.clear();
    which.clear();
    std::lock_guard lock(turns.mutex);
    for (size_t i = 0; i < turns.slots.size(); ++i) {
        if (turns.slots[i].open) {
            ready.push_back(pollfd{turns.slots[i].socket, POLLIN, 0});
            which.push_back(i);
        }
    }
    return !ready.empty();
}

// The slots in turn until every one is closed (or this thread goes on with one alone), then
// the threads they were handed to.
void* serve_turns(void* argument) {
    const std::shared_ptr<Turns>& turns = *static_cast<const std::shared_ptr<Turns>*>(argument);
    std::string message;
    std::vector<pollfd> ready;
    std::vector<size_t> which;
    Clock::time_point last_reply{};
    while (open_slots(*turns, ready, which)) {
        // Right after a reply the next request is looked for a moment before the thread
        // sleeps: the kernel's calls come in runs.
        const bool spin = Clock::now() - last_reply < dosbase::request_spin;
        if (::poll(ready.data(), ready.size(), spin ? 0 : -1) <= 0) {
            continue;
        }
        for (size_t k = 0; k < ready.size(); ++k) {
            if (ready[k].revents != 0 &&
                serve_slot(turns, which[k], message, last_reply) == Turn::alone) {
                wait_for_handed(*turns);
                return nullptr;
            }
        }
    }
    wait_for_handed(*turns);
    return nullptr;
}

}  // namespace

void serve_in_turn(const std::vector<int>& sockets, HostFs& fs, std::chrono::microseconds moment) {
    auto turns = std::make_shared<Turns>();
    turns->moment = moment;
    for (int socket : sockets) {
        turns->slots.push_back(Slot{socket, std::make_unique<HelperDesk>(fs)});
    }
    // The slots are served on a thread of their own and this one watches: it never makes a
    // host call, so a thread stuck on a dead share is never the one that waits for the rest.
    pthread_t server;
    if (!start_thread(serve_turns, &turns, server_stack_bytes, &server)) {
        // Nobody to serve them in turn: a thread for each socket from the start.
        {
            std::lock_guard lock(turns->mutex);
            turns->busy = turns->slots.size();
            hand_off(turns);
        }
        wait_for_handed(*turns);
        return;
    }
    watch(turns);
    pthread_join(server, nullptr);
}

}  // namespace voltab::hostside
