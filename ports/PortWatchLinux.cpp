// Linux: udev says when a tty device has been added or removed and is ready; where no udev
// daemon runs (a container, a minimal system) and for any other folder, inotify watches the
// folder itself.
#include "ports/PortList.h"
#include "ports/PortWatch.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <libudev.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ports {

namespace {

/// A folder, and what tells it from one made in its place later.
struct FolderIdentity {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FolderIdentity&) const = default;
};

/// "a/b/" is "a/", "/a/" is "/", "a/" is "./".
std::string parentOf(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

/// The folder at path, or the nearest parent of it that exists.
FolderIdentity nearestFolder(std::string path) {
    while (true) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            return {path, info.st_dev, info.st_ino};
        }
        if (path == "/" || path == "./") {
            return {path, 0, 0};
        }
        path = parentOf(path);
    }
}

/// The udev daemon's control socket: without the daemon, udev sends no notices at all.
constexpr char kUdevControl[] = "/run/udev/control";

/// udev's own notices ("udev", not "kernel"): they come after the rules have made the by-id
/// links and set the group, so the device can be opened when the list shows it.
class UdevWatch : public PortWatch {
public:
    UdevWatch() : udev_(::udev_new()) {
        if (udev_ == nullptr) {
            return;
        }
        monitor_ = ::udev_monitor_new_from_netlink(udev_, "udev");
        if (monitor_ == nullptr ||
            ::udev_monitor_filter_add_match_subsystem_devtype(monitor_, "tty", nullptr) < 0 ||
            ::udev_monitor_enable_receiving(monitor_) < 0) {
            return;
        }
        fd_ = ::udev_monitor_get_fd(monitor_);
    }
    ~UdevWatch() override {
        if (monitor_ != nullptr) {
            ::udev_monitor_unref(monitor_);
        }
        if (udev_ != nullptr) {
            ::udev_unref(udev_);
        }
    }
    UdevWatch(const UdevWatch&) = delete;
    UdevWatch& operator=(const UdevWatch&) = delete;

    bool usable() const { return fd_ >= 0; }
    int fd() const override { return fd_; }

    bool drain() override {
        bool changed = false;
        while (udev_device* device = ::udev_monitor_receive_device(monitor_)) {
            changed = true; // the filter lets only tty devices through
            ::udev_device_unref(device);
        }
        return changed;
    }

private:
    udev* udev_;
    udev_monitor* monitor_ = nullptr;
    int fd_ = -1;
};

/// The folder and its serial/by-id folder: entries made, removed or renamed. A folder that does
/// not exist (yet) is watched through the nearest parent that does, until it is made; one that
/// is removed, or removed and made again, is followed the same way.
class FolderWatch : public PortWatch {
public:
    explicit FolderWatch(const std::string& folder)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          targets_{{{folder, {}, -1}, {folder + "serial/by-id/", {}, -1}}} {
        follow();
    }
    ~FolderWatch() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool usable() const { return fd_ >= 0 && targets_[0].watch >= 0; }
    int fd() const override { return fd_; }

    bool drain() override {
        alignas(inotify_event) char buffer[4096];
        bool changed = false;
        while (::read(fd_, buffer, sizeof buffer) > 0) {
            changed = true;
        }
        if (changed) {
            follow();
        }
        return changed;
    }

private:
    /// A folder to watch, and the folder watched for it: itself, or its nearest parent.
    struct Target {
        std::string folder;
        FolderIdentity watched;
        int watch;
    };

    /// Watches for each target the nearest folder that exists, anew where that is another
    /// folder than the one watched (made, removed, or made again since).
    void follow() {
        if (fd_ < 0) {
            return;
        }
        for (Target& target : targets_) {
            const FolderIdentity nearest = nearestFolder(target.folder);
            if (target.watch >= 0 && nearest == target.watched) {
                continue;
            }
            // The kernel gives both targets one watch when they lead to the same folder: a
            // watch is only taken away when no other target has it.
            const int old = target.watch;
            target.watch = -1;
            if (old >= 0 && std::none_of(targets_.begin(), targets_.end(),
                                         [old](const Target& t) { return t.watch == old; })) {
                ::inotify_rm_watch(fd_, old);
            }
            constexpr std::uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                               IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
            target.watch = ::inotify_add_watch(fd_, nearest.path.c_str(), kChanges);
            target.watched = nearest;
        }
    }

    int fd_;
    std::array<Target, 2> targets_;
};

template <typename Watch, typename... Arguments>
std::unique_ptr<PortWatch> ifUsable(Arguments&&... arguments) {
    auto watch = std::make_unique<Watch>(std::forward<Arguments>(arguments)...);
    if (!watch->usable()) {
        return nullptr;
    }
    return watch;
}

} // namespace

std::unique_ptr<PortWatch> watchSerialDevices(const std::string& folder) {
    if (folder == kSystemDeviceFolder && ::access(kUdevControl, F_OK) == 0) {
        if (auto watch = ifUsable<UdevWatch>()) {
            return watch;
        }
    }
    return ifUsable<FolderWatch>(folder);
}

} // namespace ports
