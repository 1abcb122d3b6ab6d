#include "UnreadableFile.h"

std::string unreadableRegularFile() {
    // A regular file of the kernel's whose read fails: the loopback device has no link speed.
    return "/sys/class/net/lo/speed";
}
