// Times zelmflash-cli uploading one image to one device, and the same image to eight devices at
// once, each a simulated Doser on its own pseudo-terminal that answers at once. Alternates the
// two a few rounds and prints the medians, their ratio and the CPU share per device; it judges
// nothing.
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
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double wallSeconds;
    double cpuSeconds;
    bool delivered;
};

Run uploadTo(std::size_t devices, const std::string& imagePath, const std::string& image) {
    std::vector<std::unique_ptr<sim::PtyDoser>> dosers;
    std::vector<std::string> args = {ZELMFLASH_CLI, "upload", imagePath, "--quiet"};
    for (std::size_t i = 0; i < devices; ++i) {
        dosers.push_back(std::make_unique<sim::PtyDoser>());
        args.insert(args.end(), {"-p", dosers.back()->path()});
    }
    const auto start = Clock::now();
    const ChildProcess::Result result = runProcess(args);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    bool delivered = result.exitCode == 0;
    for (const auto& doser : dosers) {
        const std::vector<std::string> uploads = doser->uploads();
        delivered = delivered && uploads.size() == 1 && uploads[0].starts_with(image);
    }
    return {wall, result.cpuSeconds, delivered};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t imageBytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 8 * 1024;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    constexpr std::size_t kDevices = 8;

    std::string image(imageBytes, '\0');
    for (std::size_t i = 0; i < imageBytes; ++i) {
        image[i] = static_cast<char>(i * 7 + 3);
    }
    const std::string imagePath =
        (std::filesystem::temp_directory_path() / "zelmflash-bench-image.bin").string();
    std::ofstream(imagePath, std::ios::binary) << image;

    std::printf("zelmflash-cli: %zu-byte image, 1 device against %zu at once, %d rounds\n",
                imageBytes, kDevices, rounds);
    std::vector<double> oneWall, manyWall, oneShare, manyShare;
    bool allDelivered = true;
    for (int round = 1; round <= rounds; ++round) {
        for (const std::size_t devices : {std::size_t{1}, kDevices}) {
            const Run run = uploadTo(devices, imagePath, image);
            const double sharePerDevice = run.cpuSeconds / run.wallSeconds / devices * 100;
            std::printf("  round %d, %zu device(s): %.2f s wall, %.2f s CPU, %.2f %% CPU per "
                        "device%s\n",
                        round, devices, run.wallSeconds, run.cpuSeconds, sharePerDevice,
                        run.delivered ? "" : ", NOT DELIVERED");
            allDelivered = allDelivered && run.delivered;
            (devices == 1 ? oneWall : manyWall).push_back(run.wallSeconds);
            (devices == 1 ? oneShare : manyShare).push_back(sharePerDevice);
        }
    }
    std::filesystem::remove(imagePath);
    std::printf("median wall: 1 device %.2f s, %zu devices %.2f s, ratio %.4f\n", median(oneWall),
                kDevices, median(manyWall), median(manyWall) / median(oneWall));
    std::printf("median CPU share per device: 1 device %.2f %%, %zu devices %.2f %%\n",
                median(oneShare), kDevices, median(manyShare));
    std::printf("every image delivered intact: %s\n", allDelivered ? "yes" : "no");
    return allDelivered ? 0 : 1;
}
