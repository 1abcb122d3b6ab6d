// Windows tells of no ports that come and go here: the watch looks again every second.
#include "cli/DeviceWatch.h"

#include "waits/StopSignal.h"

#include <windows.h>

namespace cli {

namespace {

constexpr DWORD kLookAgainMs = 1000;

} // namespace

struct DeviceWatch::Parts {
    HANDLE woken = nullptr; ///< an auto-reset event
};

DeviceWatch::DeviceWatch(const std::vector<std::string>& /*folders*/)
    : parts_(std::make_unique<Parts>()) {
    parts_->woken = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

DeviceWatch::~DeviceWatch() {
    if (parts_->woken != nullptr) {
        ::CloseHandle(parts_->woken);
    }
}

void DeviceWatch::wake() {
    if (parts_->woken != nullptr) {
        ::SetEvent(parts_->woken);
    }
}

void DeviceWatch::wait(const waits::StopSignal& stop) {
    const HANDLE stopped = reinterpret_cast<HANDLE>(stop.waitable());
    if (parts_->woken == nullptr) {
        ::WaitForSingleObject(stopped, kLookAgainMs);
        return;
    }
    const HANDLE handles[] = {stopped, parts_->woken};
    ::WaitForMultipleObjects(2, handles, FALSE, kLookAgainMs);
}

} // namespace cli
