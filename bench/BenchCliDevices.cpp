// Times zelmflash-cli uploading one image to one device and to 8, 16 and 64 at once, each a
// simulated Doser on its own pseudo-terminal that paces its line at 19200 baud (or answers at
// once with baud 0). The counts take turns for a few rounds; prints, for each, the median wall
// time against one device's, the CPU share per device and the program's peak memory. The ports
// reach the program through a port list (-p @FILE), as a fleet's would. Judges nothing.
#include "ChildProcess.h"
#include "sim/PtyDoser.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kDeviceCounts[] = {1, 8, 16, 64};

struct Run {
    double wallSeconds;
    double cpuSeconds;
    long peakMemoryKiB;
    bool delivered;
};

Run uploadTo(std::size_t devices, int baud, const std::string& imagePath,
             const std::string& image) {
    std::vector<std::unique_ptr<sim::PtyDoser>> dosers;
    const std::string listPath =
        (std::filesystem::temp_directory_path() / "zelmflash-bench-ports.txt").string();
    {
        std::ofstream list(listPath);
        for (std::size_t i = 0; i < devices; ++i) {
            sim::Options options;
            options.baud = baud;
            dosers.push_back(std::make_unique<sim::PtyDoser>(options));
            list << dosers.back()->path() << '\n';
        }
    }
    const std::vector<std::string> args = {ZELMFLASH_CLI, "upload", imagePath, "--quiet", "-p",
                                           "@" + listPath};
    const auto start = Clock::now();
    const ChildProcess::Result result = runProcess(args);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::filesystem::remove(listPath);
    bool delivered = result.exitCode == 0;
    for (const auto& doser : dosers) {
        const std::vector<std::string> uploads = doser->uploads();
        delivered = delivered && uploads.size() == 1 && uploads[0].starts_with(image);
    }
    return {wall, result.cpuSeconds, result.peakMemoryKiB, delivered};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

/// Each Doser holds a pseudo-terminal's two ends here and the program one more: 64 at once must
/// not meet a small soft limit.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        std::printf("open files allowed: %llu\n", static_cast<unsigned long long>(limit.rlim_cur));
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t imageBytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 8 * 1024;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const int baud = argc > 3 ? std::atoi(argv[3]) : 19200;
    raiseDescriptorLimit();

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
    std::vector<Figures> figures(std::size(kDeviceCounts));
    bool allDelivered = true;
    for (int round = 1; round <= rounds; ++round) {
        // The order turns every round, so that no count always runs on a warmer machine.
        for (std::size_t k = 0; k < std::size(kDeviceCounts); ++k) {
            const std::size_t at = round % 2 == 1 ? k : std::size(kDeviceCounts) - 1 - k;
            const std::size_t devices = kDeviceCounts[at];
            const Run run = uploadTo(devices, baud, imagePath, image);
            const double sharePerDevice =
                run.cpuSeconds / run.wallSeconds / static_cast<double>(devices) * 100;
            std::printf("  round %d, %2zu device(s): %6.2f s wall, %6.2f s CPU, %5.2f %% CPU per "
                        "device, %6.1f MiB peak%s\n",
                        round, devices, run.wallSeconds, run.cpuSeconds, sharePerDevice,
                        static_cast<double>(run.peakMemoryKiB) / 1024.0,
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
    for (std::size_t at = 0; at < std::size(kDeviceCounts); ++at) {
        std::printf("  %7zu   %6.2f s  %11.4f   %12.2f %%   %8.1f MiB\n", kDeviceCounts[at],
                    median(figures[at].wall), median(figures[at].wall) / one,
                    median(figures[at].sharePerDevice), median(figures[at].memoryMiB));
    }
    std::printf("every image delivered intact: %s\n", allDelivered ? "yes" : "no");
    return allDelivered ? 0 : 1;
}
