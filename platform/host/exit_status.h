#pragma once

// The program's exit statuses.
namespace voltab::host {

// Done: an answer written, every drive asked ready (--check).
inline constexpr int exit_ok = 0;
// Failed: no terminal, no helper process, the output not written.
inline constexpr int exit_failed = 1;
// --check: a drive asked is not ready.
inline constexpr int exit_not_ready = 1;
// An invalid setting or command line (--check: a letter that is not mapped).
inline constexpr int exit_invalid = 2;
// Ended by a signal: this and the signal's number.
inline constexpr int exit_signal_base = 128;

}  // namespace voltab::host
