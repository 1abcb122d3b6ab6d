// Linux: udev says when a tty device has been added or removed and is ready; where no udev
// daemon runs (a container, a minimal system) and for any other folder, inotify watches the
// folder itself.
#include "ports/PortList.h"
#include "ports/PortWatch.h"

#include <cerrno>
#include <libudev.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace ports {

namespace {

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

/// The folder and its serial/by-id folder: entries made, removed or renamed.
class FolderWatch : public PortWatch {
public:
    explicit FolderWatch(const std::string& folder)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ < 0) {
            return;
        }
        constexpr std::uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
        watched_ = ::inotify_add_watch(fd_, folder.c_str(), kChanges) >= 0;
        ::inotify_add_watch(fd_, (folder + "serial/by-id/").c_str(), kChanges); // may not exist
    }
    ~FolderWatch() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool usable() const { return watched_; }
    int fd() const override { return fd_; }

    bool drain() override {
        alignas(inotify_event) char buffer[4096];
        bool changed = false;
        while (::read(fd_, buffer, sizeof buffer) > 0) {
            changed = true;
        }
        return changed;
    }

private:
    int fd_;
    bool watched_ = false;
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
