// POSIX systems other than Linux (macOS): no notice of devices here, so each wait ends after
// kLookAgainMs and its owner looks again.
//
// A connection is its device node and the entry that names it, each as the file it is; change
// times are never part of it, as chmod and chown change them while the device stays.
#include "ports/DeviceWatch.h"

#include <poll.h>
#include <sys/stat.h>

namespace ports {

struct DeviceWatch::Notices {};

DeviceWatch::DeviceWatch(const std::vector<std::string>& /*folders*/)
    : notices_(std::make_unique<Notices>()) {}

DeviceWatch::~DeviceWatch() = default;

bool DeviceWatch::polls() const {
    return true;
}

DeviceWatch::Awoken DeviceWatch::awaitNotice(std::initializer_list<std::intptr_t> ends,
                                             int timeoutMs) {
    std::vector<pollfd> fds;
    for (const std::intptr_t end : ends) {
        fds.push_back({static_cast<int>(end), POLLIN, 0});
    }
    return ::poll(fds.data(), fds.size(), timeoutMs) == 0 ? Awoken::Timeout : Awoken::Ended;
}

namespace {

std::string identityOf(const struct stat& file) {
    return std::to_string(file.st_dev) + ":" + std::to_string(file.st_ino);
}

} // namespace

std::string connectionKey(const std::string& path) {
    struct stat entry {};
    struct stat node {};
    if (::lstat(path.c_str(), &entry) != 0 || ::stat(path.c_str(), &node) != 0 ||
        !S_ISCHR(node.st_mode)) {
        return {};
    }
    return "node " + identityOf(node) + " device " + std::to_string(node.st_rdev) + " entry " +
           identityOf(entry);
}

} // namespace ports
