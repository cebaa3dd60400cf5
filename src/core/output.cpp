/*
 * Formats text into the abstract sink's write, and tells whether a C stream reaches a terminal so
 * file_output can report it.
 */
#include "core/output.h"

#include <cstdarg>
#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif
#include <vector>

namespace zuv {

void output::print(const char* fmt, ...) {
    std::va_list args;
    va_start(args, fmt);
    vprint(fmt, args);
    va_end(args);
}

void output::vprint(const char* fmt, std::va_list args) {
    char small[512];
    std::va_list again;
    va_copy(again, args);
    // The first pass formats into the stack buffer and learns the full length; the copy in again
    // is kept because args cannot be used again once consumed.
    const int len = std::vsnprintf(small, sizeof small, fmt, args);
    if (len < 0) {
        va_end(again);
        return;
    }
    // A result of exactly 512 characters needs 513 bytes with its zero, so it takes the second
    // pass into a buffer of len + 1.
    if (static_cast<std::size_t>(len) < sizeof small) {
        write(small, static_cast<std::size_t>(len));
    } else {
        std::vector<char> big(static_cast<std::size_t>(len) + 1);
        std::vsnprintf(big.data(), big.size(), fmt, again);
        // Only len bytes go out; the terminating zero is not written.
        write(big.data(), static_cast<std::size_t>(len));
    }
    va_end(again);
}

bool stream_is_terminal(std::FILE* fp) {
#if defined(_WIN32)
    // _isatty holds every character device for a terminal, NUL among them (a
    // script's "< NUL"); only a console has a console mode.
    if (fp == nullptr || _isatty(_fileno(fp)) == 0) return false;
    DWORD mode = 0;
    return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(fp))), &mode) != 0;
#else
    return fp != nullptr && isatty(fileno(fp)) != 0;
#endif
}

// Whether fp is a terminal is settled once, when the sink is made.
file_output::file_output(std::FILE* fp) : fp_(fp), terminal_(stream_is_terminal(fp)) {}

void file_output::write(const char* data, std::size_t len) {
    if (len != 0) std::fwrite(data, 1, len, fp_);
}

}  // namespace zuv
