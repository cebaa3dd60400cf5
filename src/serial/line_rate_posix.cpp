// Kept apart from the port code: Linux's termios2 comes from the kernel's
// headers, which clash with the C library's <termios.h>.
#include "serial/line_rate.h"

#include <cerrno>

#if defined(__linux__)
#include <asm/termbits.h>
#include <sys/ioctl.h>
#elif defined(__APPLE__)
#include <IOKit/serial/ioss.h>
#include <sys/ioctl.h>
#include <termios.h>
#else
#include <termios.h>
#endif

namespace zuv {

#if defined(__linux__)

// Reads the current settings first so that every other flag survives, clears the standard rate
// bits of both directions (the input ones sit IBSHIFT above the output ones) and sets BOTHER, so
// that the driver takes c_ispeed and c_ospeed as plain bits per second: 14400 goes in as 14400.
int set_line_rate(int fd, long rate) {
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) return line_rate_failed;
    tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = static_cast<speed_t>(rate);
    tio.c_ospeed = static_cast<speed_t>(rate);
    return ioctl(fd, TCSETS2, &tio) == 0 ? 0 : line_rate_failed;
}

// The rate comes back from c_ospeed, the output direction only.
long get_line_rate(int fd) {
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) return line_rate_failed;
    return static_cast<long>(tio.c_ospeed);
}

#elif defined(__APPLE__)

// IOSSIOSPEED takes the rate as a number rather than a B constant, so any rate the driver accepts
// can be set.
int set_line_rate(int fd, long rate) {
    speed_t speed = static_cast<speed_t>(rate);
    return ioctl(fd, IOSSIOSPEED, &speed) == 0 ? 0 : line_rate_failed;
}

long get_line_rate(int fd) {
    struct termios tio {};
    if (tcgetattr(fd, &tio) != 0) return line_rate_failed;
    return static_cast<long>(cfgetospeed(&tio));  // speed_t holds the rate itself here
}

#else

// No arbitrary-rate interface here: every call fails with EINVAL.
int set_line_rate(int, long) {
    errno = EINVAL;
    return line_rate_failed;
}

// Maps cfgetospeed's constant back to a number through the table below; a constant outside it
// fails with EINVAL.
long get_line_rate(int fd) {
    struct termios tio {};
    if (tcgetattr(fd, &tio) != 0) return line_rate_failed;
    struct speed_row {
        speed_t speed;
        long rate;
    };
    static constexpr speed_row rows[] = {{B110, 110},     {B300, 300},     {B600, 600},     {B1200, 1200},
                                         {B2400, 2400},   {B4800, 4800},   {B9600, 9600},   {B19200, 19200},
                                         {B38400, 38400}, {B57600, 57600}, {B115200, 115200}};
    for (const speed_row& row : rows)
        if (row.speed == cfgetospeed(&tio)) return row.rate;
    errno = EINVAL;
    return line_rate_failed;
}

#endif

}  // namespace zuv
