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

/// Where the link at path points, as a path from the current folder.
std::string resolvedTarget(const std::string& path, const std::string& target) {
    if (target.starts_with('/')) {
        return target;
    }
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
}

} // namespace

std::string DeviceLink::refusal(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return {}; // nothing there
    }
    if (!S_ISLNK(status.st_mode)) {
        return path + " exists and is not a symbolic link; it is left alone";
    }
    const std::string target = linkTarget(path);
    struct stat targetStatus {};
    if (::stat(path.c_str(), &targetStatus) != 0 && errno == ENOENT) {
        return {}; // leads nowhere
    }
    // The link's own target, not where a chain of links ends: /dev/stdout leads to a terminal
    // too, through /proc, and is not the simulator's to replace.
    if (::lstat(resolvedTarget(path, target).c_str(), &targetStatus) == 0 &&
        isPseudoTerminal(targetStatus)) {
        return {};
    }
    return path + " is a symbolic link to " + target +
           ", which is not a pseudo-terminal; it is left alone";
}

DeviceLink::DeviceLink(std::string path, std::string target)
    : path_(std::move(path)), target_(std::move(target)) {
    if (const std::string why = refusal(path_); !why.empty()) {
        throw std::runtime_error(why);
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
