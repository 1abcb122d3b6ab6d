// Linux: a connection is its device node, made anew by the kernel on each plug, and the USB
// device behind it, numbered anew on each plug; for a node with no USB device (a pseudo-
// terminal, whose number comes back) also the entry that names it. Change times are never
// part of it: chmod, chown, ACLs and udev applying a mode again change them while the device
// stays connected.
#include "cli/DeviceWatch.h"

#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <filesystem>

namespace cli {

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
    if (const std::optional<std::string> usb = usbDeviceOf(node.stx_rdev_major, node.stx_rdev_minor)) {
        return key + " usb " + *usb;
    }
    return key + " entry " + identityOf(entry);
}

} // namespace cli
