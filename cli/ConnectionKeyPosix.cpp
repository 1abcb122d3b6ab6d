// POSIX: a connection is its device node and the entry that names it, each as the file it is;
// change times are never part of it, as chmod and chown change them while the device stays.
#include "cli/DeviceWatch.h"

#include <sys/stat.h>

namespace cli {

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

} // namespace cli
