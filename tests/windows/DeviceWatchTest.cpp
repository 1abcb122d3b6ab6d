// The device watch on Windows: the registry's list of serial ports tells of each port that comes
// or goes, which the window, `ports --wait` and `station` wait for; and COM names fit a station's
// pattern in any case.
#include "ports/DeviceWatch.h"

#include "ports/DevicePattern.h"
#include "ports/PortList.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

using namespace std::chrono_literals;

namespace {

constexpr wchar_t kSerialPortsKey[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr wchar_t kTestDevice[] = L"\\Device\\ZelmFlashTestSerial";

/// The registry's list of serial ports, as a port's driver writes it.
class SerialPortList {
public:
    SerialPortList() {
        ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSerialPortsKey, 0, nullptr, REG_OPTION_VOLATILE,
                          KEY_SET_VALUE, nullptr, &key_, nullptr);
    }
    ~SerialPortList() {
        if (key_ != nullptr) {
            ::RegDeleteValueW(key_, kTestDevice);
            ::RegCloseKey(key_);
        }
    }
    SerialPortList(const SerialPortList&) = delete;
    SerialPortList& operator=(const SerialPortList&) = delete;

    bool writable() const { return key_ != nullptr; }
    void enter(const std::wstring& port) {
        ::RegSetValueExW(key_, kTestDevice, 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                         static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t)));
    }
    void takeOut() { ::RegDeleteValueW(key_, kTestDevice); }

private:
    HKEY key_ = nullptr;
};

// A port entered in the list and taken out again each end a wait: the watch is told, it does
// not look again every second.
TEST(DeviceWatch, EndsWhenAPortComesOrGoesFromTheSystemsList) {
    SerialPortList list;
    ASSERT_TRUE(list.writable());
    ports::DeviceWatch watch({ports::kSystemDeviceFolder});
    EXPECT_FALSE(watch.polls()) << "the registry was not asked to tell of changes";
    waits::StopSignal stop;
    for (const bool entering : {true, false}) {
        SCOPED_TRACE(entering ? "port entered" : "port taken out");
        auto waited = std::async(std::launch::async, [&] { return watch.wait(stop); });
        std::this_thread::sleep_for(100ms); // the wait has begun
        if (entering) {
            list.enter(L"COM99");
        } else {
            list.takeOut();
        }
        if (waited.wait_for(10s) != std::future_status::ready) {
            stop.raise(); // ends the wait, so that the test can end
            FAIL() << "the wait did not end";
        }
        EXPECT_TRUE(waited.get());
    }
    // A wake (an upload has ended) ends a wait without a change.
    watch.wake();
    EXPECT_FALSE(watch.wait(stop));
}

// Windows names a COM port in any case: a station's "com7" watches COM7.
TEST(DevicePattern, ComPortsFitAPatternInAnyCase) {
    EXPECT_TRUE(ports::kNamesIgnoreCase);
    const char* given = std::getenv("ZELMFLASH_TEST_PORTS");
    if (given == nullptr) {
        GTEST_SKIP() << "ZELMFLASH_TEST_PORTS names no ports";
    }
    std::istringstream words(given);
    for (std::string port; words >> port;) {
        std::string lower = port;
        for (char& c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        const std::vector<ports::PresentDevice> found =
            ports::presentDevices({ports::devicePatternOf(lower)});
        ASSERT_EQ(found.size(), 1u) << lower;
        EXPECT_EQ(found[0].path, port);
    }
}

} // namespace
