#pragma once

#include <pthread.h>

#include <cstddef>

namespace voltab::hostside {

// A thread running `run(argument)` on a stack of `stack_bytes` (a thread's default, 8 MiB,
// makes every start of a thread slower): detached, or joinable through `joinable`. False when
// no thread could be made (`argument` is then still the caller's).
bool start_thread(void* (*run)(void*), void* argument, size_t stack_bytes,
                  pthread_t* joinable = nullptr);

}  // namespace voltab::hostside
