// The block period of an upload through Debian's ser2net, raw and with RFC 2217, against the
// same upload on the local pseudo-terminal, each to a simulated Doser that paces its line at
// 19200 baud; then eight Dosers behind eight ser2net ports at once against one. zelmflash-cli
// runs as its own process; the period is measured on the device's clock, from the first block
// it acknowledges to the last. Then 8, 16 and 64 Dosers behind ser2net at once: the wall time
// against one's, the CPU share per device and the program's peak memory. Prints figures;
// judges nothing.
#include "ChildProcess.h"
#include "Ser2net.h"
#include "sim/PtyDoser.h"
#include "BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kBaud = 19200;
constexpr std::size_t kDevices = 8;

/// A Doser at 19200 baud that notes when it acknowledges each block.
class TimedDoser {
public:
    TimedDoser() {
        sim::Options options;
        options.baud = kBaud;
        options.onEvent = [this](const sim::Event& event) {
            if (event.kind == sim::EventKind::BlockAccepted) {
                const std::lock_guard lock(mutex_);
                acks_.push_back(event.at);
            }
        };
        doser_ = std::make_unique<sim::PtyDoser>(options);
    }
    const std::string& path() const { return doser_->path(); }
    bool delivered(const std::string& image) const {
        const std::vector<std::string> uploads = doser_->uploads();
        return uploads.size() == 1 && uploads[0].starts_with(image);
    }
    /// Milliseconds from one acknowledged block to the next, on average.
    double blockPeriodMs() const {
        const std::lock_guard lock(mutex_);
        if (acks_.size() < 2) {
            return 0;
        }
        return std::chrono::duration<double, std::milli>(acks_.back() - acks_.front()).count() /
               static_cast<double>(acks_.size() - 1);
    }

private:
    mutable std::mutex mutex_;
    std::vector<sim::Time> acks_;
    std::unique_ptr<sim::PtyDoser> doser_; // last: its thread ends before the rest goes
};

struct Figures {
    double periodMs; ///< the mean of the devices' block periods
    bool delivered;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    long peakMemoryKiB = 0;
};

/// One upload by zelmflash-cli to the dosers through their port texts.
Figures upload(const std::vector<std::unique_ptr<TimedDoser>>& dosers,
               const std::vector<std::string>& ports, const std::string& imagePath,
               const std::string& image) {
    std::vector<std::string> args = {ZELMFLASH_CLI, "upload", imagePath, "--quiet"};
    for (const std::string& port : ports) {
        args.insert(args.end(), {"-p", port});
    }
    const double start = bench::wallSeconds();
    const ChildProcess::Result result = runProcess(args);
    Figures figures{0, result.exitCode == 0, bench::wallSeconds() - start, result.cpuSeconds,
                    result.peakMemoryKiB};
    for (const auto& doser : dosers) {
        figures.periodMs += doser->blockPeriodMs() / static_cast<double>(dosers.size());
        figures.delivered = figures.delivered && doser->delivered(image);
    }
    return figures;
}

std::vector<std::unique_ptr<TimedDoser>> makeDosers(std::size_t count) {
    std::vector<std::unique_ptr<TimedDoser>> dosers;
    for (std::size_t i = 0; i < count; ++i) {
        dosers.push_back(std::make_unique<TimedDoser>());
    }
    return dosers;
}

std::vector<std::string> pathsOf(const std::vector<std::unique_ptr<TimedDoser>>& dosers) {
    std::vector<std::string> paths;
    for (const auto& doser : dosers) {
        paths.push_back(doser->path());
    }
    return paths;
}

enum class Way { Local, Raw, Rfc2217, RawWithChardelay };

/// One upload to count Dosers reached the given way.
Figures run(Way way, std::size_t count, const std::string& imagePath, const std::string& image) {
    const auto dosers = makeDosers(count);
    if (way == Way::Local) {
        return upload(dosers, pathsOf(dosers), imagePath, image);
    }
    const Ser2net server(pathsOf(dosers), way == Way::RawWithChardelay);
    std::vector<std::string> ports;
    for (std::size_t i = 0; i < count; ++i) {
        ports.push_back(way == Way::Rfc2217 ? server.rfc2217Port(i) : server.rawPort(i));
    }
    return upload(dosers, ports, imagePath, image);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}


} // namespace

int main(int argc, char** argv) {
    if (Ser2net::program().empty()) {
        std::printf("ser2net is not installed (apt-get install ser2net); nothing to measure\n");
        return 1;
    }
    bench::raiseOpenFileLimit();
    const std::size_t imageBytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 8 * 1024;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    std::string image(imageBytes, '\0');
    for (std::size_t i = 0; i < imageBytes; ++i) {
        image[i] = static_cast<char>(i * 7 + 3);
    }
    const std::string imagePath =
        (std::filesystem::temp_directory_path() / "zelmflash-bench-ser2net.bin").string();
    std::ofstream(imagePath, std::ios::binary) << image;

    struct Case {
        const char* name;
        Way way;
        std::size_t devices;
        std::vector<double> periods;
        std::vector<double> wall = {}, sharePerDevice = {}, memoryMiB = {};
    };
    std::vector<Case> cases = {
        {"local pseudo-terminal", Way::Local, 1, {}},
        {"ser2net raw (socket://)", Way::Raw, 1, {}},
        {"ser2net telnet (rfc2217://)", Way::Rfc2217, 1, {}},
        {"ser2net raw, default chardelay", Way::RawWithChardelay, 1, {}},
        {"8 x ser2net telnet at once", Way::Rfc2217, kDevices, {}},
        {"16 x ser2net telnet at once", Way::Rfc2217, 16, {}},
        {"64 x ser2net telnet at once", Way::Rfc2217, 64, {}},
    };
    std::printf("zelmflash-cli: %zu-byte image to Dosers at %d baud, %d rounds\n", imageBytes,
                kBaud, rounds);
    // The upload paces its bytes with busy pauses: on a loaded machine they, not the network,
    // set the period.
    double load[1] = {0};
    if (::getloadavg(load, 1) == 1) {
        std::printf("load average at the start: %.2f on %u processors\n", load[0],
                    std::thread::hardware_concurrency());
    }
    bool allDelivered = true;
    for (int round = 1; round <= rounds; ++round) {
        for (Case& c : cases) {
            const Figures figures = run(c.way, c.devices, imagePath, image);
            c.periods.push_back(figures.periodMs);
            c.wall.push_back(figures.wallSeconds);
            c.sharePerDevice.push_back(figures.cpuSeconds / figures.wallSeconds /
                                       static_cast<double>(c.devices) * 100);
            c.memoryMiB.push_back(static_cast<double>(figures.peakMemoryKiB) / 1024.0);
            allDelivered = allDelivered && figures.delivered;
            std::printf("  round %d, %-32s %.2f ms a block, %.2f s, %.2f %% CPU per device, %.1f "
                        "MiB%s\n",
                        round, c.name, figures.periodMs, c.wall.back(), c.sharePerDevice.back(),
                        c.memoryMiB.back(), figures.delivered ? "" : ", NOT DELIVERED");
            std::fflush(stdout);
        }
    }
    std::filesystem::remove(imagePath);
    const double local = median(cases[0].periods);
    const double oneTelnet = median(cases[2].periods);
    std::printf("median block period:\n");
    for (const Case& c : cases) {
        std::printf("  %-32s %.2f ms, %.4f of local\n", c.name, median(c.periods),
                    median(c.periods) / local);
    }
    std::printf("8 at once against one, through ser2net telnet: %.4f\n",
                median(cases[4].periods) / oneTelnet);
    std::printf("through ser2net telnet, medians:\n"
                "  devices   wall      against one   CPU per device   peak memory\n");
    for (const Case& c : cases) {
        if (c.way == Way::Rfc2217) {
            std::printf("  %7zu   %6.2f s  %11.4f   %12.2f %%   %8.1f MiB\n", c.devices,
                        median(c.wall), median(c.wall) / median(cases[2].wall),
                        median(c.sharePerDevice), median(c.memoryMiB));
        }
    }
    std::printf("every image delivered intact: %s\n", allDelivered ? "yes" : "no");
    return allDelivered ? 0 : 1;
}
