#include "sim/DeviceLink.h"

#include <linux/major.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace sim {

bool isPseudoTerminal(const struct stat& status) {
    // The terminal sides of Unix 98 pseudo-terminals (/dev/pts/N) have majors of their own.
    const unsigned deviceMajor = major(status.st_rdev);
    return S_ISCHR(status.st_mode) && deviceMajor >= UNIX98_PTY_SLAVE_MAJOR &&
           deviceMajor < UNIX98_PTY_SLAVE_MAJOR + UNIX98_PTY_MAJOR_COUNT;
}

} // namespace sim
