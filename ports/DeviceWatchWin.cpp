// Windows: the drivers of serial ports enter each port in the registry's list of serial ports
// (HARDWARE\DEVICEMAP\SERIALCOMM) once it can be opened and take it out when it goes, and the
// registry tells of each change to the list through an event. Where it cannot be asked to, and
// for a folder of files (no port names), each wait ends after kLookAgainMs and its owner looks
// again.
//
// A connection is its port's name: nothing else tells them apart.
#include "ports/DeviceWatch.h"
#include "ports/PortList.h"

#include <windows.h>

namespace ports {

namespace {

constexpr wchar_t kDeviceMapKey[] = L"HARDWARE\\DEVICEMAP";
constexpr wchar_t kSerialPortsKey[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";

} // namespace

/// The registry's notice of a change to the list, asked for anew after each: the list's own key,
/// or, before the first port has made it, the device map and every key below it.
struct DeviceWatch::Notices {
    HANDLE changed = ::CreateEventW(nullptr, FALSE, FALSE, nullptr); ///< auto-reset
    HKEY key = nullptr;
    bool polling = false;
    /// A folder besides the port names, of which the registry tells nothing.
    bool folderWatched = false;

    explicit Notices(const std::vector<std::string>& folders) {
        for (const std::string& folder : folders) {
            folderWatched = folderWatched || folder != kSystemDeviceFolder;
        }
        askForNotice();
    }
    ~Notices() {
        closeKey();
        if (changed != nullptr) {
            ::CloseHandle(changed);
        }
    }
    Notices(const Notices&) = delete;
    Notices& operator=(const Notices&) = delete;

    void closeKey() {
        if (key != nullptr) {
            ::RegCloseKey(key); // also ends a notice asked for on it
            key = nullptr;
        }
    }

    void askForNotice() {
        closeKey();
        bool wholeMap = false;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSerialPortsKey, 0, KEY_NOTIFY, &key) !=
            ERROR_SUCCESS) {
            key = nullptr;
            wholeMap = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDeviceMapKey, 0, KEY_NOTIFY, &key) ==
                       ERROR_SUCCESS;
            if (!wholeMap) {
                key = nullptr;
            }
        }
        polling = changed == nullptr || key == nullptr ||
                  ::RegNotifyChangeKeyValue(key, wholeMap ? TRUE : FALSE,
                                            REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET,
                                            changed, TRUE) != ERROR_SUCCESS;
    }
};

DeviceWatch::DeviceWatch(const std::vector<std::string>& folders)
    : notices_(std::make_unique<Notices>(folders)) {}

DeviceWatch::~DeviceWatch() = default;

bool DeviceWatch::polls() const {
    return notices_->polling || notices_->folderWatched;
}

DeviceWatch::Awoken DeviceWatch::awaitNotice(std::initializer_list<std::intptr_t> ends,
                                             int timeoutMs) {
    std::vector<HANDLE> handles;
    for (const std::intptr_t end : ends) {
        handles.push_back(reinterpret_cast<HANDLE>(end));
    }
    if (!notices_->polling) {
        handles.push_back(notices_->changed);
    }
    const DWORD awoken =
        ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE,
                                 timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    if (awoken == WAIT_TIMEOUT) {
        return Awoken::Timeout;
    }
    if (!notices_->polling && awoken == WAIT_OBJECT_0 + handles.size() - 1) {
        notices_->askForNotice();
        return Awoken::Notice;
    }
    return Awoken::Ended;
}

std::string connectionKey(const std::string& path) {
    return isSerialDeviceNode(path) ? deviceNodeOf(path) : std::string();
}

} // namespace ports
