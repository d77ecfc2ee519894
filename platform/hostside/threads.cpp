/*
 * Starts a pthread with a chosen stack size, detached unless the caller passes a place for its
 * handle.
 */
#include "platform/hostside/threads.h"

namespace voltab::hostside {

bool start_thread(void* (*run)(void*), void* argument, size_t stack_bytes, pthread_t* joinable) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return false;
    }
    pthread_attr_setstacksize(&attributes, stack_bytes);
    if (!joinable) {
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    }
    // Takes the handle of a detached thread, which is then dropped: pthread_create needs somewhere
    // to write it.
    pthread_t thread;
    const bool started =
        pthread_create(joinable ? joinable : &thread, &attributes, run, argument) == 0;
    pthread_attr_destroy(&attributes);
    return started;
}

}  // namespace voltab::hostside
