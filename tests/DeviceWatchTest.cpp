// The device watch the window, `ports --wait` and `station` share, on a folder standing in for
// /dev/ (inotify), and the patterns a station watches.
#include "ports/DeviceWatch.h"

#include "DeviceFolderTest.h"
#include "ports/DevicePattern.h"
#include "ports/PortList.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class Watch : public DeviceFolderTest {};

// A plug's notices come in a burst: the wait ends once the burst has paused, so that the
// owner looks at the devices once, with every name in place.
TEST_F(Watch, EndsOnceAPlugsNoticesHaveSettled) {
    ports::DeviceWatch watch({devices()});
    ASSERT_FALSE(watch.polls()) << "inotify watches any folder here";
    waits::StopSignal stop;
    std::thread plug([this] {
        for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyUSB2"}) {
            plugIn(name);
            std::this_thread::sleep_for(20ms); // well within the settling
        }
    });
    EXPECT_TRUE(watch.wait(stop));
    plug.join();
    for (const char* name : {"ttyUSB0", "ttyUSB1", "ttyUSB2"}) {
        EXPECT_TRUE(fs::is_symlink(devices() + name)) << name << " came after the wait ended";
    }
}

// A wake (an upload has ended) and a stop end the wait without a change; a wake given before
// the wait is not lost, and is spent by the wait it ends.
TEST_F(Watch, AWakeOrAStopEndsTheWaitWithoutAChange) {
    struct Row {
        const char* name;
        bool wakeBefore;
        bool wakeDuring;
        bool stopDuring;
    };
    const Row rows[] = {
        {"wake before the wait", true, false, false},
        {"wake from another thread", false, true, false},
        {"stop from another thread", false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ports::DeviceWatch watch({devices()});
        waits::StopSignal stop;
        if (row.wakeBefore) {
            watch.wake();
        }
        auto waited = std::async(std::launch::async, [&] { return watch.wait(stop); });
        if (row.wakeDuring) {
            watch.wake();
        }
        if (row.stopDuring) {
            stop.raise();
        }
        if (waited.wait_for(10s) != std::future_status::ready) {
            stop.raise(); // ends the wait, so that the test can end
            FAIL() << "the wait did not end";
        }
        EXPECT_FALSE(waited.get());
        if (!row.stopDuring) {
            // The wake is spent: the next wait ends with the next plug.
            auto next = std::async(std::launch::async, [&] { return watch.wait(stop); });
            plugIn("ttyACM0");
            if (next.wait_for(10s) != std::future_status::ready) {
                stop.raise(); // ends the wait, so that the test can end
                FAIL() << "the wait did not end";
            }
            EXPECT_TRUE(next.get());
            fs::remove(devices() + "ttyACM0");
        }
    }
}

// The window's follower calls back on its own thread for each plug, and its end ends its thread
// at once, also while it waits.
TEST_F(Watch, FollowerCallsBackForEachPlugAndEndsWithItsOwner) {
    std::atomic<int> calls{0};
    auto follower = std::make_unique<ports::DeviceFollower>(std::vector<std::string>{devices()},
                                                            [&calls] { ++calls; });
    plugIn("ttyUSB0");
    for (int i = 0; i < 1000 && calls == 0; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(calls, 1);
    auto ended = std::async(std::launch::async, [&follower] { follower.reset(); });
    EXPECT_EQ(ended.wait_for(10s), std::future_status::ready);
}

// One glob for the list's masks and a station's patterns: '*' any run, '?' one character,
// letters as the caller's rule says.
TEST(DeviceMask, FitsNamesByStarQuestionMarkAndTheRuleForCase) {
    struct Row {
        const char* mask;
        const char* name;
        bool exactly;
        bool ignoringCase;
    };
    const Row rows[] = {
        {"doser*", "doser1", true, true},  {"doser*", "doser", true, true},
        {"doser*", "Doser1", false, true}, {"COM*", "com3", false, true},
        {"COM?", "COM12", false, false},   {"COM??", "COM12", true, true},
        {"*USB*", "ttyUSB0", true, true},  {"*a*b", "xaxxbxb", true, true},
        {"*a*b", "xaxxbx", false, false},  {"", "", true, true},
        {"?", "", false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ports::fitsMask(row.mask, row.name, false), row.exactly)
            << row.mask << " " << row.name;
        EXPECT_EQ(ports::fitsMask(row.mask, row.name, true), row.ignoringCase)
            << row.mask << " " << row.name;
    }
}

// Linux and macOS tell device names apart by case, so a station's pattern takes them as
// written; Windows' COM names are the same in any case (windows_tests).
TEST_F(Watch, StationPatternsTakeNamesAsThisSystemTellsThemApart) {
    EXPECT_FALSE(ports::kNamesIgnoreCase);
    for (const char* name : {"doser1", "Doser2", "DOSER3", "other"}) {
        plugIn(name);
    }
    const std::vector<ports::PresentDevice> found =
        ports::presentDevices({ports::devicePatternOf(devices() + "doser*")});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].path, devices() + "doser1");
}

} // namespace
