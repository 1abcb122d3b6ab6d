// The port list on Linux and macOS: the serial devices of the device folder by name, and what
// Qt Serial Port knows of the devices behind them.
#include "ports/DevicePattern.h"
#include "ports/PortInfo.h"
#include "ports/PortList.h"

#include <QSerialPortInfo>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace ports {

extern const char kSystemDeviceFolder[] = "/dev/";
extern const bool kNamesIgnoreCase = false;

namespace {

bool isDotOrDotDot(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

enum class EntryKind { Folder, LinkToFolder, Other };

bool leadsToFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

EntryKind kindFromMode(mode_t mode, const std::string& path) {
    if (S_ISDIR(mode)) {
        return EntryKind::Folder;
    }
    if (S_ISLNK(mode) && leadsToFolder(path)) {
        return EntryKind::LinkToFolder;
    }
    return EntryKind::Other;
}

// Not every file system fills in d_type, so links and unknown types are asked for without
// following the link.
EntryKind kindOf(const dirent& entry, const std::string& path) {
    if (entry.d_type == DT_DIR) {
        return EntryKind::Folder;
    }
    struct stat info {};
    const bool mayBeFolder = entry.d_type == DT_LNK || entry.d_type == DT_UNKNOWN;
    if (!mayBeFolder || ::lstat(path.c_str(), &info) != 0) {
        return EntryKind::Other;
    }
    return kindFromMode(info.st_mode, path);
}

// The list's own masks take the names of its kinds of device in any case ("CU.doser").
bool matchesAny(const char* name, const std::vector<std::string>& masks) {
    for (const std::string& mask : masks) {
        if (fitsMask(mask, name, true)) {
            return true;
        }
    }
    return false;
}

void walk(const std::string& folder, const std::vector<std::string>& masks,
          std::vector<std::string>& results) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) {
        return; // unreadable folders are no error: their devices are simply not offered
    }
    while (const dirent* entry = ::readdir(listing)) {
        if (isDotOrDotDot(entry->d_name)) {
            continue;
        }
        const std::string path = folder + entry->d_name;
        switch (kindOf(*entry, path)) {
        case EntryKind::Folder:
            walk(path + "/", masks, results);
            break;
        case EntryKind::LinkToFolder:
            break; // not followed, so a link back up cannot loop, and a folder is no device
        case EntryKind::Other:
            if (matchesAny(entry->d_name, masks) && isSerialDeviceNode(path)) {
                results.push_back(path);
            }
            break;
        }
    }
    ::closedir(listing);
}

// The by-id names are links to the numbered nodes, so the walk has not listed them unless a
// name happened to match a mask.
void appendStableNames(const std::string& byIdFolder, std::vector<std::string>& results) {
    DIR* listing = ::opendir(byIdFolder.c_str());
    if (listing == nullptr) {
        return; // no adapter with a serial number is plugged in, or this is no Linux
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string path = byIdFolder + entry->d_name;
        if (!isDotOrDotDot(entry->d_name) && kindOf(*entry, path) == EntryKind::Other &&
            isSerialDeviceNode(path)) {
            names.push_back(path);
        }
    }
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (std::find(results.begin(), results.end(), name) == results.end()) {
            results.push_back(name);
        }
    }
}

} // namespace

// Only a character device can be a serial port; a regular file or a link to one (anyone may
// leave such in /dev/shm) must never be offered as a device to write firmware to.
bool isSerialDeviceNode(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

std::vector<std::string> findSerialDevices(const std::string& folder,
                                           const std::vector<std::string>& masks) {
    std::vector<std::string> results;
    walk(folder, masks, results);
    appendStableNames(folder + "serial/by-id/", results);
    return results;
}

namespace {

/// The node a path leads to, or empty when it leads nowhere.
std::string nodeOf(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return {};
    }
    std::string node(resolved);
    std::free(resolved);
    return node;
}

} // namespace

std::optional<std::string> stableNameOf(const std::string& device, const std::string& folder) {
    const std::string byIdFolder = folder + "serial/by-id/";
    if (device.starts_with(byIdFolder)) {
        return device;
    }
    const std::string node = nodeOf(device);
    std::vector<std::string> names;
    appendStableNames(byIdFolder, names);
    for (const std::string& name : names) {
        if (!node.empty() && nodeOf(name) == node) {
            return name;
        }
    }
    return std::nullopt;
}

std::string deviceNodeOf(const std::string& path) {
    const std::string node = nodeOf(path);
    return node.empty() ? path : node;
}

namespace {

PortInfo fromQt(const QSerialPortInfo& qt) {
    PortInfo port;
    port.path = qt.systemLocation().toStdString();
    port.node = deviceNodeOf(port.path);
    port.description = qt.description().toStdString();
    port.manufacturer = qt.manufacturer().toStdString();
    port.serialNumber = qt.serialNumber().toStdString();
    if (qt.hasVendorIdentifier() && qt.hasProductIdentifier()) {
        port.vendorId = qt.vendorIdentifier();
        port.productId = qt.productIdentifier();
    }
    return port;
}

} // namespace

std::vector<PortInfo> systemSerialPorts() {
    std::vector<PortInfo> ports;
    for (const QSerialPortInfo& qt : QSerialPortInfo::availablePorts()) {
        ports.push_back(fromQt(qt));
    }
    return ports;
}

// A device path is opened as it is written.
std::string localPortName(std::string_view text) {
    return std::string(text);
}

} // namespace ports
