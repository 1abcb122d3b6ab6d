// Times zelmflash-cli uploading one image to one device and to 8, 16 and 64 at once, each a
// simulated Doser on its own pseudo-terminal that paces its line at 19200 baud (or answers at
// once with baud 0). The counts take turns for a few rounds; prints, for each, the median wall
// time against one device's, the CPU share per device and the program's peak memory. The ports
// reach the program through a port list (-p @FILE), as a fleet's would. Judges nothing.
#include "BenchSupport.h"
#include "ChildProcess.h"
#include "sim/PtyDoser.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <atomic>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

/// The counts compared unless the command line names others; the first is the one the others
/// are measured against.
const std::vector<std::size_t> kDefaultCounts = {1, 8, 16, 64};

/// "1,16,64" as its numbers.
std::vector<std::size_t> countsFrom(const std::string& list) {
    std::vector<std::size_t> counts;
    std::istringstream items(list);
    for (std::string item; std::getline(items, item, ',');) {
        counts.push_back(std::stoul(item));
    }
    return counts;
}

struct Run {
    double wallSeconds;
    double cpuSeconds;
    long peakMemoryKiB;
    bool delivered;
    /// The latest a simulated device took a block's checksum in hand after it was through its
    /// line: how long its thread waited for a processor. The program gives the answer 220 ms.
    double worstDeviceLateMs;
};

/// Late enough to tell of: half the time the program gives a block's answer.
constexpr double kLateMs = 100;

/// What the simulated devices went through, gathered on their threads.
struct DeviceWatch {
    std::mutex mutex;
    std::vector<std::string> mishaps;      // dropped or refused blocks
    std::vector<double> worstLateMs;       // per device
    std::vector<Clock::time_point> switchedOn;
};

/// Keeps the dropped and refused blocks, and how late the device handled each accepted one.
void watch(DeviceWatch& watch, std::size_t device, const sim::Event& event) {
    const std::lock_guard lock(watch.mutex);
    if (event.kind == sim::EventKind::BlockAccepted) {
        const auto due = watch.switchedOn[device] + event.at;
        const double lateMs = std::chrono::duration<double, std::milli>(Clock::now() - due).count();
        watch.worstLateMs[device] = std::max(watch.worstLateMs[device], lateMs);
    } else if (event.kind == sim::EventKind::BlockDropped ||
               event.kind == sim::EventKind::BlockRefused) {
        watch.mishaps.push_back("device " + std::to_string(device) + " at " +
                                std::to_string(event.at.count() / 1000) + " ms: " + event.text);
    }
}

/// A thread of the devices' process that wakes every millisecond and keeps the longest time it
/// went without a processor, and when: the simulated devices count a byte's time on the line from
/// when their thread reads it, so a stall of theirs delays every answer by as much.
class StallWatch {
public:
    StallWatch() : watcher_([this] { watch(); }) {}
    ~StallWatch() {
        stop_ = true;
        watcher_.join();
    }
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    double longestMs() const { return longestMs_; }
    double longestAtSeconds() const { return longestAtSeconds_; }

private:
    void watch() {
        const Clock::time_point start = Clock::now();
        Clock::time_point last = start;
        while (!stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const Clock::time_point now = Clock::now();
            const double gapMs = std::chrono::duration<double, std::milli>(now - last).count() - 1;
            if (gapMs > longestMs_) {
                longestMs_ = gapMs;
                longestAtSeconds_ = std::chrono::duration<double>(last - start).count();
            }
            last = now;
        }
    }

    std::atomic<bool> stop_{false};
    std::atomic<double> longestMs_{0};
    std::atomic<double> longestAtSeconds_{0};
    std::thread watcher_;
};

Run uploadTo(std::size_t devices, int baud, const std::string& imagePath,
             const std::string& image, const std::string& tracePath) {
    DeviceWatch deviceWatch;
    deviceWatch.worstLateMs.assign(devices, 0.0);
    deviceWatch.switchedOn.assign(devices, Clock::time_point{});
    std::vector<std::unique_ptr<sim::PtyDoser>> dosers;
    const std::string listPath =
        (std::filesystem::temp_directory_path() / "zelmflash-bench-ports.txt").string();
    {
        std::ofstream list(listPath);
        for (std::size_t i = 0; i < devices; ++i) {
            sim::Options options;
            options.baud = baud;
            options.onEvent = [&deviceWatch, i](const sim::Event& event) {
                watch(deviceWatch, i, event);
            };
            deviceWatch.switchedOn[i] = Clock::now(); // within a few microseconds of the device's
            dosers.push_back(std::make_unique<sim::PtyDoser>(options));
            list << dosers.back()->path() << '\n';
        }
    }
    std::vector<std::string> args = {ZELMFLASH_CLI, "upload", imagePath, "--quiet", "-p",
                                     "@" + listPath};
    if (!tracePath.empty()) {
        args.insert(args.end(), {"--trace", tracePath});
    }
    const auto start = Clock::now();
    std::optional<StallWatch> stalls(std::in_place);
    const ChildProcess::Result result = runProcess(args);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double longestStallMs = stalls->longestMs();
    const double longestStallAt = stalls->longestAtSeconds();
    stalls.reset();
    std::filesystem::remove(listPath);
    bool delivered = result.exitCode == 0;
    std::size_t intact = 0;
    for (const auto& doser : dosers) {
        const std::vector<std::string> uploads = doser->uploads();
        const bool ok = uploads.size() == 1 && uploads[0].starts_with(image);
        intact += ok ? 1 : 0;
        delivered = delivered && ok;
    }
    std::vector<std::string> paths;
    for (const auto& doser : dosers) {
        paths.push_back(doser->path());
    }
    dosers.clear(); // their threads have ended: the watch is still
    if (!delivered) {
        // What went wrong is in the program's own words: how it ended and what it printed.
        std::printf("    the program %s, %zu of %zu Dosers hold the image; it said:\n%s%s",
                    result.ending().c_str(), intact, devices, result.out.c_str(),
                    result.err.c_str());
        for (std::size_t i = 0; i < devices; ++i) {
            if (deviceWatch.worstLateMs[i] >= kLateMs) {
                std::printf("    %s took a block's checksum in hand %.0f ms late\n",
                            paths[i].c_str(), deviceWatch.worstLateMs[i]);
            }
        }
        std::printf("    the devices' process went %.0f ms without a processor at %.2f s\n",
                    longestStallMs, longestStallAt);
        for (const std::string& mishap : deviceWatch.mishaps) {
            std::printf("    %s\n", mishap.c_str());
        }
    }
    const double worstLateMs =
        *std::max_element(deviceWatch.worstLateMs.begin(), deviceWatch.worstLateMs.end());
    return {wall, result.cpuSeconds, result.peakMemoryKiB, delivered, worstLateMs};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t imageBytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 8 * 1024;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const int baud = argc > 3 ? std::atoi(argv[3]) : 19200;
    const std::vector<std::size_t> deviceCounts = argc > 4 ? countsFrom(argv[4]) : kDefaultCounts;
    // A trace of each run's bytes, STEM-ROUND-DEVICES.txt, to see a failed run's timing.
    const std::string traceStem = argc > 5 ? argv[5] : "";
    std::printf("open files allowed: %llu\n", bench::raiseOpenFileLimit());

    std::string image(imageBytes, '\0');
    for (std::size_t i = 0; i < imageBytes; ++i) {
        image[i] = static_cast<char>(i * 7 + 3);
    }
    const std::string imagePath =
        (std::filesystem::temp_directory_path() / "zelmflash-bench-image.bin").string();
    std::ofstream(imagePath, std::ios::binary) << image;

    std::printf("zelmflash-cli: %zu-byte image, Dosers %s, %d rounds\n", imageBytes,
                baud > 0 ? ("at " + std::to_string(baud) + " baud").c_str() : "answering at once",
                rounds);
    struct Figures {
        std::vector<double> wall, sharePerDevice, memoryMiB;
    };
    std::vector<Figures> figures(deviceCounts.size());
    bool allDelivered = true;
    for (int round = 1; round <= rounds; ++round) {
        // The order turns every round, so that no count always runs on a warmer machine.
        for (std::size_t k = 0; k < deviceCounts.size(); ++k) {
            const std::size_t at = round % 2 == 1 ? k : deviceCounts.size() - 1 - k;
            const std::size_t devices = deviceCounts[at];
            const Run run = uploadTo(
                devices, baud, imagePath, image,
                traceStem.empty() ? ""
                                  : traceStem + "-" + std::to_string(round) + "-" +
                                        std::to_string(devices) + ".txt");
            const double sharePerDevice =
                run.cpuSeconds / run.wallSeconds / static_cast<double>(devices) * 100;
            std::printf("  round %d, %2zu device(s): %6.2f s wall, %6.2f s CPU, %5.2f %% CPU per "
                        "device, %6.1f MiB peak, devices up to %4.0f ms late%s\n",
                        round, devices, run.wallSeconds, run.cpuSeconds, sharePerDevice,
                        static_cast<double>(run.peakMemoryKiB) / 1024.0, run.worstDeviceLateMs,
                        run.delivered ? "" : ", NOT DELIVERED");
            std::fflush(stdout);
            allDelivered = allDelivered && run.delivered;
            figures[at].wall.push_back(run.wallSeconds);
            figures[at].sharePerDevice.push_back(sharePerDevice);
            figures[at].memoryMiB.push_back(static_cast<double>(run.peakMemoryKiB) / 1024.0);
        }
    }
    std::filesystem::remove(imagePath);
    std::printf("medians:\n  devices   wall      against one   CPU per device   peak memory\n");
    const double one = median(figures[0].wall);
    for (std::size_t at = 0; at < deviceCounts.size(); ++at) {
        std::printf("  %7zu   %6.2f s  %11.4f   %12.2f %%   %8.1f MiB\n", deviceCounts[at],
                    median(figures[at].wall), median(figures[at].wall) / one,
                    median(figures[at].sharePerDevice), median(figures[at].memoryMiB));
    }
    std::printf("every image delivered intact: %s\n", allDelivered ? "yes" : "no");
    return allDelivered ? 0 : 1;
}
