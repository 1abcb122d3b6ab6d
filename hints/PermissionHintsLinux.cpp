// The advice for a refused device on Linux, where serial devices belong to a group (usually
// dialout) whose members may use them.
#include "hints/PermissionHints.h"
#include "text/Translate.h"

#include <cerrno>
#include <grp.h>
#include <optional>
#include <sys/stat.h>

namespace hints {

namespace {

/// The name of the group that owns the node (its number when it has no name); nothing when the
/// node cannot be looked at.
std::optional<std::string> owningGroup(const std::string& device, gid_t& gid) {
    struct stat status {};
    if (::stat(device.c_str(), &status) != 0) {
        return std::nullopt;
    }
    gid = status.st_gid;
    std::vector<char> buffer(1024);
    group entry{};
    group* found = nullptr;
    int error = 0;
    while ((error = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (error != 0 || found == nullptr) {
        return std::to_string(gid);
    }
    return std::string(found->gr_name);
}

} // namespace

std::vector<std::string> permissionHints(const std::string& device) {
    std::vector<std::string> lines;
    gid_t gid = 0;
    const std::optional<std::string> group = owningGroup(device, gid);
    if (group && gid == 0) {
        lines.push_back(text::translate("Hints",
                                        "The device belongs to the group \"root\": ask the "
                                        "administrator of this computer for access to it."));
        return lines;
    }
    const std::string name = group.value_or("dialout");
    lines.push_back(group ? text::fill(text::translate("Hints", "Only members of the group \"%1\", "
                                                                "which owns the device, may use "
                                                                "it. Add your user to it with"),
                                       {name})
                          : text::translate("Hints", "Only members of the group that owns the "
                                                     "device (usually \"dialout\") may use it. Add "
                                                     "your user to it with"));
    lines.push_back("    sudo usermod -aG " + name + " $USER");
    lines.push_back(text::translate("Hints", "then log out and log in again."));
    return lines;
}

std::string permissionSummary(const std::string& device) {
    gid_t gid = 0;
    const std::optional<std::string> group = owningGroup(device, gid);
    if (group && gid == 0) {
        return text::translate("Hints", "only the administrator may give access to the device");
    }
    return text::fill(text::translate("Hints", "only members of the group \"%1\" may use the "
                                               "device: join it"),
                      {group.value_or("dialout")});
}

std::vector<std::string> inUseHints(const std::string& /*device*/) {
    return {}; // no program here holds a device but by asking for it alone, as any may
}

std::vector<std::string> adapterHints() {
    return {text::translate("Hints", "    the adapter's driver: when it is loaded, dmesg names "
                                     "the adapter as it is plugged in, and it appears as "
                                     "/dev/ttyUSB* or /dev/ttyACM*;"),
            text::translate("Hints", "    the group dialout: only its members may use serial "
                                     "devices (sudo usermod -aG dialout $USER, then log out and "
                                     "in again).")};
}

} // namespace hints
