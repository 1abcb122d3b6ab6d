/*
 * Turns watched patterns into the devices present and the folders worth watching. A pattern text
 * is first split into a USB identity, a bare name mask or a folder with a mask, and that split
 * decides which source is asked for names. The names found are then reduced to one per device
 * node. The order of the patterns is kept throughout, so it decides under which name a device is
 * reported.
 */
#include "ports/DevicePattern.h"

#include "ports/PortChoice.h"
#include "ports/PortInfo.h"
#include "ports/PortList.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

namespace ports {

namespace {

char folded(char c, bool ignoringCase) {
    return ignoringCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> entriesFitting(const DevicePattern& pattern) {
    std::vector<std::string> paths;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty range instead of an
    // exception; a watched folder may not exist yet.
    for (const auto& entry : std::filesystem::directory_iterator(pattern.folder, error)) {
        const std::string name = entry.path().filename().string();
        if (fitsMask(pattern.mask, name, kNamesIgnoreCase)) {
            paths.push_back(pattern.folder + name);
        }
    }
    // A directory lists its entries in no particular order; sorting makes the first name found for
    // a device repeatable.
    std::sort(paths.begin(), paths.end(), naturalLess);
    return paths;
}

/// The names the patterns find, in the patterns' order.
std::vector<std::string> namesFound(const std::vector<DevicePattern>& patterns) {
    std::optional<std::vector<PortInfo>> ports;
    std::vector<std::string> paths;
    for (const DevicePattern& pattern : patterns) {
        if (pattern.usb) {
            // The ports are listed only when a USB pattern needs them, and once for all such
            // patterns of this call.
            if (!ports) {
                ports = presentSerialPorts();
            }
            for (const PortInfo& port : devicesWithUsbIdentity(pattern.text, *ports)) {
                paths.push_back(port.path);
            }
        } else if (pattern.folder.empty()) {
            for (const std::string& path : findSerialDevices()) {
                // Only the last part of the path is compared, since the mask has no folder, but
                // the whole path is kept.
                if (fitsMask(pattern.mask, nameOf(path), kNamesIgnoreCase)) {
                    paths.push_back(path);
                }
            }
        } else {
            const std::vector<std::string> entries = entriesFitting(pattern);
            paths.insert(paths.end(), entries.begin(), entries.end());
        }
    }
    return paths;
}

} // namespace

// Matches greedily and remembers only the latest star. On a mismatch it goes back there and lets
// the star take one more character: for "*B1" and "AB0B1" the star takes "A", fails at '0', then
// grows to "AB0" and the rest fits. Going back to an earlier star is not needed, as the latest one
// can take up whatever that would skip.
bool fitsMask(std::string_view mask, std::string_view name, bool ignoringCase) {
    std::size_t m = 0, n = 0;
    std::optional<std::size_t> starAt;
    std::size_t nameAtStar = 0;
    while (n < name.size()) {
        if (m < mask.size() &&
            (mask[m] == '?' || folded(mask[m], ignoringCase) == folded(name[n], ignoringCase))) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == '*') {
            starAt = m++;
            nameAtStar = n;
        } else if (starAt) {
            m = *starAt + 1; // the star takes one character more
            n = ++nameAtStar;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the mask must be stars, each standing for nothing;
    // "COM*" thus fits "COM".
    while (m < mask.size() && mask[m] == '*') {
        ++m;
    }
    return m == mask.size();
}

DevicePattern devicePatternOf(const std::string& text) {
    if (portTextKind(text) == PortTextKind::Usb) {
        return DevicePattern{text, true, {}, {}};
    }
    const std::size_t slash = text.find_last_of('/');
    if (slash == std::string::npos) {
        return DevicePattern{text, false, {}, text};
    }
    // The slash stays with the folder, so that folder and name can be joined directly:
    // "/dev/ttyUSB*" gives "/dev/" and "ttyUSB*".
    return DevicePattern{text, false, text.substr(0, slash + 1), text.substr(slash + 1)};
}

std::vector<PresentDevice> presentDevices(const std::vector<DevicePattern>& patterns) {
    std::vector<PresentDevice> devices;
    std::set<std::string> nodes;
    for (std::string& path : namesFound(patterns)) {
        std::string node = deviceNodeOf(path);
        // The node is copied into the set, so it can still be moved below; a node already seen
        // drops the later name.
        if (nodes.insert(node).second) {
            devices.push_back({std::move(path), std::move(node)});
        }
    }
    return devices;
}

std::vector<std::string> watchedFolders(const std::vector<DevicePattern>& patterns) {
    const std::string system = kSystemDeviceFolder;
    std::vector<std::string> folders;
    for (const DevicePattern& pattern : patterns) {
        // Every text starts with an empty one, so without the emptiness check a system that has no
        // device folder would swallow all the patterns' own folders.
        const bool underSystem =
            pattern.folder.empty() || (!system.empty() && pattern.folder.starts_with(system));
        // If the system folder is "/dev/", a pattern in "/dev/serial/by-id/" is covered by "/dev/"
        // and adds no folder of its own.
        const std::string folder = pattern.usb || underSystem ? system : pattern.folder;
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
        }
    }
    return folders;
}

} // namespace ports
