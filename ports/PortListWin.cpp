// The port list on Windows: the COM ports the registry lists, with what the device manager
// knows of the adapter behind each. A port's path and node are its name ("COM3"); the serial
// layer adds the "\\.\" that opening it needs.
#include "ports/ComPortName.h"
#include "ports/DeviceIds.h"
#include "ports/PortInfo.h"
#include "ports/PortList.h"
#include "system/SystemText.h"

#include <algorithm>
#include <windows.h>

// clang-format off
// initguid.h between windows.h and the headers that declare them: the device classes'
// identifiers are defined here, not taken from a library.
#include <initguid.h>
#include <devguid.h>
#include <setupapi.h>
// clang-format on

namespace ports {

extern const char kSystemDeviceFolder[] = "";
extern const bool kNamesIgnoreCase = true;

namespace {

constexpr wchar_t kSerialPortsKey[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr std::string_view kDevicePrefix = "\\\\.\\";

/// A registry key closed however the walk ends.
class RegistryKey {
public:
    RegistryKey(HKEY parent, const wchar_t* name) {
        if (::RegOpenKeyExW(parent, name, 0, KEY_QUERY_VALUE, &key_) != ERROR_SUCCESS) {
            key_ = nullptr;
        }
    }
    explicit RegistryKey(HKEY key) : key_(key == INVALID_HANDLE_VALUE ? nullptr : key) {}
    ~RegistryKey() {
        if (key_ != nullptr) {
            ::RegCloseKey(key_);
        }
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    HKEY get() const { return key_; }

    /// The text value of that name; empty when there is none or it is no text.
    std::wstring text(const wchar_t* name) const {
        DWORD type = 0;
        DWORD bytes = 0;
        if (key_ == nullptr ||
            ::RegQueryValueExW(key_, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) {
            return {};
        }
        std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
        bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        if (::RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                               &bytes) != ERROR_SUCCESS ||
            type != REG_SZ) {
            return {};
        }
        value.resize(std::min<std::size_t>(value.size(), bytes / sizeof(wchar_t)));
        return value.substr(0, value.find(L'\0'));
    }

private:
    HKEY key_ = nullptr;
};

/// The names the registry lists for the serial ports present: one text value per port, named
/// after its driver's device ("\Device\Serial0"), holding the port's name ("COM1").
std::vector<std::string> listedPortNames() {
    const RegistryKey ports(HKEY_LOCAL_MACHINE, kSerialPortsKey);
    DWORD valueCount = 0;
    DWORD longestName = 0;
    if (ports.get() == nullptr ||
        ::RegQueryInfoKeyW(ports.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           &valueCount, &longestName, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        return {};
    }
    std::vector<std::string> names;
    for (DWORD index = 0; index < valueCount; ++index) {
        std::wstring valueName(longestName + 1, L'\0');
        DWORD nameLength = longestName + 1;
        if (::RegEnumValueW(ports.get(), index, valueName.data(), &nameLength, nullptr, nullptr,
                            nullptr, nullptr) != ERROR_SUCCESS) {
            continue;
        }
        valueName.resize(nameLength);
        const std::string name = sys::narrow(ports.text(valueName.c_str()));
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return naturalLess(a, b); });
    return names;
}

/// The list of the port class's devices present, destroyed however the walk ends.
class PortDevices {
public:
    PortDevices()
        : devices_(::SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT)) {}
    ~PortDevices() {
        if (devices_ != INVALID_HANDLE_VALUE) {
            ::SetupDiDestroyDeviceInfoList(devices_);
        }
    }
    PortDevices(const PortDevices&) = delete;
    PortDevices& operator=(const PortDevices&) = delete;

    /// The device at index into device; false past the last one.
    bool at(DWORD index, SP_DEVINFO_DATA& device) const {
        device = {};
        device.cbSize = sizeof device;
        return devices_ != INVALID_HANDLE_VALUE &&
               ::SetupDiEnumDeviceInfo(devices_, index, &device);
    }

    /// A text property (a multi-text's first entry); empty when the device has none.
    std::string property(SP_DEVINFO_DATA& device, DWORD property) const {
        wchar_t buffer[1024] = {};
        if (!::SetupDiGetDeviceRegistryPropertyW(devices_, &device, property, nullptr,
                                                 reinterpret_cast<BYTE*>(buffer),
                                                 sizeof buffer - sizeof(wchar_t), nullptr)) {
            return {};
        }
        return sys::narrow(buffer);
    }

    std::string instanceId(SP_DEVINFO_DATA& device) const {
        wchar_t buffer[1024] = {};
        if (!::SetupDiGetDeviceInstanceIdW(devices_, &device, buffer,
                                           sizeof buffer / sizeof buffer[0] - 1, nullptr)) {
            return {};
        }
        return sys::narrow(buffer);
    }

    /// The port name the device's own settings give it ("COM3"); empty for a port class
    /// device that is no COM port (a printer port).
    std::string portName(SP_DEVINFO_DATA& device) const {
        const RegistryKey settings(
            ::SetupDiOpenDevRegKey(devices_, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ));
        return sys::narrow(settings.text(L"PortName"));
    }

private:
    HDEVINFO devices_;
};

/// What the device manager knows of the adapter of each COM port it lists.
std::vector<PortInfo> describedPorts() {
    const PortDevices devices;
    std::vector<PortInfo> described;
    SP_DEVINFO_DATA device{};
    for (DWORD index = 0; devices.at(index, device); ++index) {
        PortInfo port;
        port.path = devices.portName(device);
        if (port.path.empty()) {
            continue;
        }
        port.node = deviceNodeOf(port.path);
        port.description = devices.property(device, SPDRP_DEVICEDESC);
        port.manufacturer = devices.property(device, SPDRP_MFG);
        port.serialNumber = serialNumberOfInstanceId(devices.instanceId(device));
        if (const auto ids = usbIdsOfHardwareId(devices.property(device, SPDRP_HARDWAREID))) {
            port.vendorId = ids->vendorId;
            port.productId = ids->productId;
        }
        described.push_back(std::move(port));
    }
    return described;
}

std::string withoutDevicePrefix(const std::string& path) {
    return path.starts_with(kDevicePrefix) ? path.substr(kDevicePrefix.size()) : path;
}

} // namespace

std::vector<std::string> findSerialDevices(const std::string& /*folder*/,
                                           const std::vector<std::string>& /*masks*/) {
    return listedPortNames();
}

std::optional<std::string> stableNameOf(const std::string& /*device*/,
                                        const std::string& /*folder*/) {
    return std::nullopt; // a COM port's name is already as stable as Windows makes it
}

bool isSerialDeviceNode(const std::string& path) {
    const std::string name = withoutDevicePrefix(path);
    wchar_t target[1024];
    return !name.empty() && name.find_first_of("\\/") == std::string::npos &&
           ::QueryDosDeviceW(sys::widen(name).c_str(), target, sizeof target / sizeof target[0]) !=
               0;
}

// Windows names its devices regardless of case, with or without the device prefix.
std::string deviceNodeOf(const std::string& path) {
    std::string node = withoutDevicePrefix(path);
    std::transform(node.begin(), node.end(), node.begin(), [](char c) {
        return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    });
    return node;
}

std::string localPortName(std::string_view text) {
    return comPortName(text).value_or(std::string(text));
}

// The registry's list is the one the ports can be opened by; the device manager adds what it
// knows of the adapters, where it knows the port.
std::vector<PortInfo> systemSerialPorts() {
    const std::vector<PortInfo> described = describedPorts();
    std::vector<PortInfo> ports;
    for (const std::string& name : listedPortNames()) {
        ports.push_back(identifiedPort(name, described));
    }
    return ports;
}

} // namespace ports
