// What `ports --wait` waits for, on any system's watch: built with this system's (inotify here)
// and again with the watch of systems that give no notice (a look every second, as on macOS).
#include "DeviceFolderTest.h"
#include "ports/DeviceWatch.h"
#include "ports/PortInfo.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

class PortsToCome : public DeviceFolderTest {
protected:
    std::vector<ports::PortInfo> present() const { return ports::listSerialPorts(devices(), {}); }
};

// The ports present at the start are not new; one plugged in later is, and only it is listed.
TEST_F(PortsToCome, AreThePortsPluggedInAfterTheWaitBegan) {
    plugIn("ttyUSB0", "/dev/null");
    ports::DeviceWatch watch({devices()});
    waits::StopSignal stop;
    auto waited = std::async(std::launch::async, [&] {
        return ports::portsToCome(watch, stop, [this] { return present(); });
    });
    std::this_thread::sleep_for(100ms); // the first list is made
    plugIn("ttyACM0", "/dev/zero");
    const bool ended = waited.wait_for(20s) == std::future_status::ready;
    stop.raise(); // a wait that has not ended ends now
    ASSERT_TRUE(ended);
    const std::vector<ports::PortInfo> came = waited.get();
    ASSERT_EQ(came.size(), 1u);
    EXPECT_EQ(came[0].path, devices() + "ttyACM0");
}

TEST_F(PortsToCome, AreNoneWhenTheWaitIsStopped) {
    ports::DeviceWatch watch({devices()});
    waits::StopSignal stop;
    auto waited = std::async(std::launch::async, [&] {
        return ports::portsToCome(watch, stop, [this] { return present(); });
    });
    stop.raise();
    ASSERT_EQ(waited.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(waited.get().empty());
}

} // namespace
