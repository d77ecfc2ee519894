#pragma once

#include <chrono>

// How long the kernel, its helpers and the drive table wait, and for what: every timing of the
// host calls in one place.
namespace voltab::dosbase {

using Deadline = std::chrono::milliseconds;

// How long a drive may take to answer before it counts as not ready (VOLTAB_DRIVE_TIMEOUT).
inline constexpr Deadline default_deadline{2000};
// How long the drive table waits for the sizes of the local filesystems it weighs.
inline constexpr Deadline mount_probe_within{100};

// A call still out after a frame's time keeps the program waiting visibly: the screen is shown.
inline constexpr auto slow_after = std::chrono::microseconds(16'667);
// A state asked again this soon after its answer is that answer.
inline constexpr auto just_asked = std::chrono::microseconds(1000);
// How often a wait for a helper looks whether the helper's process is still there (a killed or
// stopped helper whose stuck thread holds its sockets open never hangs up).
inline constexpr auto life_checked_every = std::chrono::milliseconds(20);

// A helper process found alive is taken for alive this long without a look at /proc: the
// drives of a pass share one, and each of their calls asks after it.
inline constexpr auto life_trusted_for = std::chrono::microseconds(1000);

// A reply is looked for this long before the kernel's wait sleeps, and a helper looks for the
// next request this long after a reply: a local drive's answer comes within it, and a sleep and
// wake-up on both sides would cost more than the call itself.
inline constexpr auto reply_spin = std::chrono::microseconds(50);
inline constexpr auto request_spin = std::chrono::microseconds(30);

// A helper process serves its drives' calls in turn on one thread while each takes at most
// this (a local drive's take microseconds); one that takes longer hands the other drives to
// threads of their own, so that a stuck call holds only its own drive.
inline constexpr auto served_in_turn_within = std::chrono::microseconds(1000);

// How long the spawner may take to answer a launch where somebody waits for the answer.
inline constexpr Deadline spawner_answer_within{5000};

}  // namespace voltab::dosbase
