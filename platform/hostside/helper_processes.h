#pragma once

#include <vector>

// The processes of the helpers' side: the spawner, and the helper processes it makes.
namespace voltab::hostside {

// The spawner, on its control socket: for each set of sockets that comes, a helper process
// with a thread serving each; its pid (or -errno) goes back with a pidfd of it. It makes no
// host call, so nothing can hold it; it ends when the program closes its end. It leaves the
// program's session and terminal and keeps no descriptor of the program's but `control`.
[[noreturn]] void run_spawner(int control);

// A helper process forked by the program itself, with no spawner between (while the program
// has one thread), on `sockets`: like the spawner's, it leaves the program's session and
// terminal, keeps no descriptor of the program's but the sockets and serves them until the
// kernel has closed them all.
[[noreturn]] void run_helper_process(const std::vector<int>& sockets);

// Whether the program's binary was started as a spawner (see hostlink::SpawnerEntry): its name
// says so and its control socket is there. Then it runs only run_spawner.
bool started_as_spawner(int argc, char** argv);

}  // namespace voltab::hostside
