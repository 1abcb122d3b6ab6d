#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ports {

// The system's serial devices by name. Per system: PortListPosix.cpp, PortListWin.cpp, which
// also hold systemSerialPorts (PortInfo.h).

/// Where the system keeps its device nodes: "/dev/"; empty on Windows, which names its ports
/// without a folder.
extern const char kSystemDeviceFolder[];

/// Whether the system's device names are the same whatever the case of their letters: on
/// Windows ("com3" is COM3), not on Linux and macOS.
extern const bool kNamesIgnoreCase;

/// Names of serial device nodes: USB and Bluetooth adapters on macOS ("cu.*"), and USB, CDC-ACM
/// and Bluetooth serial devices on Linux.
inline const std::vector<std::string> kSerialDeviceMasks = {"cu.*", "ttyUSB*", "ttyACM*",
                                                            "rfcomm*"};

/// Depth-first walk of folder (a path ending in "/"): every non-folder entry whose name matches a
/// mask (case-insensitive), as folder + name, in directory order without sorting. Symbolic links
/// to folders are not followed; folders that cannot be opened are skipped. Then, when the folder
/// has them, the stable names Linux gives each adapter in folder + "serial/by-id/" (which keep
/// naming the same adapter when it is plugged in again), sorted, each once. On Windows: the COM
/// ports the system lists ("COM3"), sorted by naturalLess; folder and masks are not used.
std::vector<std::string>
findSerialDevices(const std::string& folder = kSystemDeviceFolder,
                  const std::vector<std::string>& masks = kSerialDeviceMasks);

/// The stable name of device: the link in folder + "serial/by-id/" that leads to the same node
/// (the first in name order), device itself when it is such a link, or nothing when there is
/// none (a pseudo-terminal, an adapter without a serial number, no Linux).
std::optional<std::string> stableNameOf(const std::string& device,
                                        const std::string& folder = kSystemDeviceFolder);

/// Whether path leads to a node a serial port can be: through links to a character device on
/// POSIX; a device name the system knows ("COM3", also as "\\.\COM3") on Windows.
bool isSerialDeviceNode(const std::string& path);

/// The node path leads to, so that one device under two names is seen as one: the path behind
/// all links on POSIX (path itself where it leads nowhere); on Windows the port's name in
/// capitals without the device prefix ("\\.\com3" is "COM3").
std::string deviceNodeOf(const std::string& path);

/// The name the system opens a local port text by: text itself on POSIX; on Windows "COM7" for
/// any spelling of it that comPortName knows ("com7", "COM7:", "\\.\COM7", "USB Serial Port
/// (COM7)"), other texts as they are.
std::string localPortName(std::string_view text);

} // namespace ports
