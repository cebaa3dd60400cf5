#pragma once
// How zuvsim ends, as its manual page states it.

namespace zuvsim {

inline constexpr int exit_stopped = 0;      // stopped, or at the end of its lifetime
inline constexpr int exit_no_terminal = 1;  // the terminal cannot be created, published or held
inline constexpr int exit_usage = 2;        // a command line it does not understand

}  // namespace zuvsim
