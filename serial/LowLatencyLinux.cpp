#include "serial/LowLatency.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

namespace serial {

// The flag belongs to the driver's port and stays set after this program closes it, as the
// line settings do.
bool askLowLatency(std::intptr_t handle) {
    const int fd = static_cast<int>(handle);
    serial_struct settings{};
    if (::ioctl(fd, TIOCGSERIAL, &settings) != 0) {
        return false;
    }
    if ((settings.flags & ASYNC_LOW_LATENCY) != 0) {
        return true;
    }
    settings.flags |= ASYNC_LOW_LATENCY;
    return ::ioctl(fd, TIOCSSERIAL, &settings) == 0;
}

} // namespace serial
