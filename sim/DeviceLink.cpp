#include "sim/DeviceLink.h"

#include <cerrno>
#include <climits>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace sim {

namespace {

/// Where path points, or empty when it is no symbolic link.
std::string linkTarget(const std::string& path) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    return length < 0 ? std::string() : std::string(target, static_cast<std::size_t>(length));
}

} // namespace

DeviceLink::DeviceLink(std::string path, std::string target)
    : path_(std::move(path)), target_(std::move(target)) {
    struct stat status {};
    if (::lstat(path_.c_str(), &status) == 0 && !S_ISLNK(status.st_mode)) {
        throw std::runtime_error(path_ + " exists and is not a symbolic link; it is left alone");
    }
    // Made beside its place and renamed over it, so that the link is there at once and whole.
    const std::string fresh = path_ + ".zelmflash-sim-" + std::to_string(::getpid());
    ::unlink(fresh.c_str());
    if (::symlink(target_.c_str(), fresh.c_str()) != 0) {
        throw std::system_error(errno, std::generic_category(), "symbolic link " + fresh);
    }
    if (::rename(fresh.c_str(), path_.c_str()) != 0) {
        const int error = errno;
        ::unlink(fresh.c_str());
        throw std::system_error(error, std::generic_category(), "symbolic link " + path_);
    }
}

DeviceLink::~DeviceLink() {
    if (linkTarget(path_) == target_) {
        ::unlink(path_.c_str());
    }
}

} // namespace sim
