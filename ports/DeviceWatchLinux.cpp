// Linux: udev says when a tty device has been added or removed and is ready; where no udev
// daemon runs (a container, a minimal system) and for any other folder, inotify watches the
// folder itself.
//
// A connection is its device node, made anew by the kernel on each plug, and the USB device
// behind it, numbered anew on each plug; for a node with no USB device (a pseudo-terminal,
// whose number comes back) also the entry that names it. Change times are never part of it:
// chmod, chown, ACLs and udev applying a mode again change them while the device stays
// connected.
#include "ports/DeviceWatch.h"
#include "ports/PortList.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <libudev.h>
#include <optional>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <unistd.h>

namespace ports {

namespace {

/// One source of notices: its file descriptor becomes readable when notices are pending.
class NoticeSource {
public:
    virtual ~NoticeSource() = default;
    virtual int fd() const = 0;
    /// Reads every pending notice; true when any of them may concern a serial device.
    virtual bool drain() = 0;
};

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
class UdevWatch : public NoticeSource {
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
class FolderWatch : public NoticeSource {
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
            constexpr std::uint32_t kChanges =
                IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
            target.watch = ::inotify_add_watch(fd_, nearest.path.c_str(), kChanges);
            target.watched = nearest;
        }
    }

    int fd_;
    std::array<Target, 2> targets_;
};

template <typename Watch, typename... Arguments>
std::unique_ptr<NoticeSource> ifUsable(Arguments&&... arguments) {
    auto watch = std::make_unique<Watch>(std::forward<Arguments>(arguments)...);
    if (!watch->usable()) {
        return nullptr;
    }
    return watch;
}

std::unique_ptr<NoticeSource> watchFolder(const std::string& folder) {
    if (folder == kSystemDeviceFolder && ::access(kUdevControl, F_OK) == 0) {
        if (auto watch = ifUsable<UdevWatch>()) {
            return watch;
        }
    }
    return ifUsable<FolderWatch>(folder);
}

} // namespace

struct DeviceWatch::Notices {
    std::vector<std::unique_ptr<NoticeSource>> sources;
    /// Some folder gives no notice.
    bool polling = false;
};

DeviceWatch::DeviceWatch(const std::vector<std::string>& folders)
    : notices_(std::make_unique<Notices>()) {
    for (const std::string& folder : folders) {
        if (auto source = watchFolder(folder)) {
            notices_->sources.push_back(std::move(source));
        } else {
            notices_->polling = true;
        }
    }
}

DeviceWatch::~DeviceWatch() = default;

bool DeviceWatch::polls() const {
    return notices_->polling;
}

DeviceWatch::Awoken DeviceWatch::awaitNotice(std::initializer_list<std::intptr_t> ends,
                                             int timeoutMs) {
    std::vector<pollfd> fds;
    for (const auto& source : notices_->sources) {
        fds.push_back({source->fd(), POLLIN, 0});
    }
    for (const std::intptr_t end : ends) {
        fds.push_back({static_cast<int>(end), POLLIN, 0});
    }
    const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
    if (ready == 0) {
        return Awoken::Timeout;
    }
    bool changed = false;
    for (std::size_t i = 0; ready > 0 && i < notices_->sources.size(); ++i) {
        if ((fds[i].revents & POLLIN) != 0) {
            changed = notices_->sources[i]->drain() || changed;
        }
    }
    return changed ? Awoken::Notice : Awoken::Ended;
}

namespace {

constexpr unsigned kIdentityFields = STATX_TYPE | STATX_INO | STATX_BTIME;

std::string identityOf(const struct statx& file) {
    std::string text = std::to_string(file.stx_dev_major) + ":" +
                       std::to_string(file.stx_dev_minor) + ":" + std::to_string(file.stx_ino);
    // A file made in the place of one removed may get its number again, never its birth.
    if ((file.stx_mask & STATX_BTIME) != 0) {
        text += "@" + std::to_string(file.stx_btime.tv_sec) + "." +
                std::to_string(file.stx_btime.tv_nsec);
    }
    return text;
}

std::optional<std::string> firstLineOf(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    if (!std::getline(in, line)) {
        return std::nullopt;
    }
    return line;
}

/// The bus and number of the USB device behind a character device, which the system numbers
/// anew each time the device is plugged in; nothing for a device not on USB.
std::optional<std::string> usbDeviceOf(unsigned major, unsigned minor) {
    std::error_code error;
    std::filesystem::path device = std::filesystem::canonical(
        "/sys/dev/char/" + std::to_string(major) + ":" + std::to_string(minor), error);
    if (error) {
        return std::nullopt;
    }
    for (; device.has_relative_path(); device = device.parent_path()) {
        const std::optional<std::string> bus = firstLineOf(device / "busnum");
        const std::optional<std::string> number = firstLineOf(device / "devnum");
        if (bus && number) {
            return *bus + "-" + *number;
        }
    }
    return std::nullopt;
}

} // namespace

std::string connectionKey(const std::string& path) {
    struct statx entry {};
    struct statx node {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, kIdentityFields, &entry) != 0 ||
        ::statx(AT_FDCWD, path.c_str(), 0, kIdentityFields, &node) != 0 ||
        !S_ISCHR(node.stx_mode)) {
        return {};
    }
    const std::string key = "node " + identityOf(node) + " device " +
                            std::to_string(node.stx_rdev_major) + ":" +
                            std::to_string(node.stx_rdev_minor);
    if (const std::optional<std::string> usb =
            usbDeviceOf(node.stx_rdev_major, node.stx_rdev_minor)) {
        return key + " usb " + *usb;
    }
    return key + " entry " + identityOf(entry);
}

} // namespace ports
