#pragma once

// The processes of the helpers' side: the spawner, and the helper processes it makes.
namespace voltab::hostside {

// The spawner, on its control socket: for each set of sockets that comes, a helper process
// with a thread serving each; its pid (or -errno) goes back with a pidfd of it. It makes no
// host call, so nothing can hold it; it ends when the program closes its end. It leaves the
// program's session and terminal and keeps no descriptor of the program's but `control`.
[[noreturn]] void run_spawner(int control);

// Whether the program's binary was started as a spawner (see hostlink::SpawnerEntry): its name
// says so and its control socket is there. Then it runs only run_spawner.
bool started_as_spawner(int argc, char** argv);

}  // namespace voltab::hostside
