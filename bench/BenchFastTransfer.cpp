// The block period of the default upload, which waits the prescribed 120 ms and its polls after
// each block, against the fast transfer (--fast), which goes on as the answer arrives: to
// simulated Dosers at 19200 baud that answer 0, 5 or 20 ms after a block, on the local
// pseudo-terminal, behind ser2net (raw and RFC 2217), and 16 and 64 at once. zelmflash-cli runs
// as its own process; the period is measured on the device's clock. Beside each: the line's own
// limit for a block (132 bytes out, one back) and the floor of the exchange (that, the two
// 10 ms waits after the block number and its complement, and the answer's delay). Prints
// figures; judges nothing.
#include "BenchSupport.h"
#include "CliUploads.h"
#include "Ser2net.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using bench::Way;
using std::chrono::milliseconds;

constexpr double kBitsPerByte = 10; // 8N1
constexpr double kLineBlockMs = (132 + 1) * kBitsPerByte * 1000 / bench::kLineBaud;
constexpr double kHeaderWaitsMs = 2 * 10;
constexpr int kLargestImageBlocks = 2000;

struct Series {
    std::vector<double> periods, walls, loads;
    bool delivered = true;
};

struct Case {
    const char* name;
    Way way;
    std::size_t devices;
    milliseconds answer;
    Series usual = {}, fast = {};
};

double loadNow() {
    double load[1] = {0};
    return ::getloadavg(load, 1) == 1 ? load[0] : 0;
}

void measure(Case& c, bool fast, const std::string& imagePath, const std::string& image,
             int round) {
    const std::vector<std::string> options =
        fast ? std::vector<std::string>{"--fast"} : std::vector<std::string>{};
    Series& series = fast ? c.fast : c.usual;
    const double loadBefore = loadNow();
    const bench::UploadFigures figures =
        bench::uploadToDosers(c.way, c.devices, imagePath, image, options, c.answer);
    series.periods.push_back(figures.periodMs);
    series.walls.push_back(figures.wallSeconds);
    series.loads.push_back(loadBefore);
    series.delivered = series.delivered && figures.delivered;
    std::printf("  round %d  %-28s %-7s %8.2f ms a block  %6.2f s  (load %.2f)%s\n", round,
                c.name, fast ? "fast" : "default", figures.periodMs, figures.wallSeconds,
                loadBefore, figures.delivered ? "" : "  NOT DELIVERED");
    std::fflush(stdout);
}

/// The wall time of an image of kLargestImageBlocks, from a run's wall time and block period:
/// what does not depend on the blocks (the port cycle, the wake, EOT's 3 s) stays.
double largestImageSeconds(const Series& series, std::size_t blocks) {
    const double periodS = bench::median(series.periods) / 1000;
    return bench::median(series.walls) + (kLargestImageBlocks - static_cast<double>(blocks)) * periodS;
}

} // namespace

int main(int argc, char** argv) {
    bench::raiseOpenFileLimit();
    const std::size_t imageBytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 8 * 1024;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    std::string image;
    const std::string imagePath =
        bench::writeBenchImage(imageBytes, "zelmflash-bench-fast.bin", image);
    const std::size_t blocks = imageBytes / 128 + 1;

    std::vector<Case> cases = {
        {"local, answer 0 ms", Way::Local, 1, milliseconds(0)},
        {"local, answer 5 ms", Way::Local, 1, milliseconds(5)},
        {"local, answer 20 ms", Way::Local, 1, milliseconds(20)},
    };
    if (!Ser2net::program().empty()) {
        cases.push_back({"ser2net raw, answer 5 ms", Way::Raw, 1, milliseconds(5)});
        cases.push_back({"ser2net rfc2217, answer 5 ms", Way::Rfc2217, 1, milliseconds(5)});
    } else {
        std::printf("ser2net is not installed: its cases are left out\n");
    }
    cases.push_back({"16 local at once, answer 5 ms", Way::Local, 16, milliseconds(5)});
    cases.push_back({"64 local at once, answer 5 ms", Way::Local, 64, milliseconds(5)});

    std::printf("zelmflash-cli: %zu-byte image (%zu blocks) to Dosers at %d baud, %d rounds; %s\n",
                imageBytes, blocks, bench::kLineBaud, rounds, bench::loadAverageText().c_str());
    // Default and fast take turns, so that a change in the machine's load meets both.
    for (int round = 1; round <= rounds; ++round) {
        for (Case& c : cases) {
            measure(c, round % 2 == 0, imagePath, image, round);
            measure(c, round % 2 != 0, imagePath, image, round);
        }
    }
    std::filesystem::remove(imagePath);

    std::printf("\nmedians; the line's own limit is %.2f ms a block (133 bytes at 19200 8N1)\n",
                kLineBlockMs);
    std::printf("  %-30s %9s %9s %9s %7s %9s %9s %8s %8s\n", "case", "floor", "default", "fast",
                "fast/fl", "wall def", "wall fast", "2000 bl", "load");
    bool delivered = true;
    for (const Case& c : cases) {
        const double floorMs = kLineBlockMs + kHeaderWaitsMs + static_cast<double>(c.answer.count());
        const double usual = bench::median(c.usual.periods);
        const double fast = bench::median(c.fast.periods);
        std::vector<double> loads = c.usual.loads;
        loads.insert(loads.end(), c.fast.loads.begin(), c.fast.loads.end());
        std::printf("  %-30s %6.2f ms %6.2f ms %6.2f ms %7.3f %7.2f s %7.2f s %6.0f s %8.2f\n",
                    c.name, floorMs, usual, fast, fast / floorMs, bench::median(c.usual.walls),
                    bench::median(c.fast.walls), largestImageSeconds(c.fast, blocks),
                    bench::median(loads));
        delivered = delivered && c.usual.delivered && c.fast.delivered;
    }
    const Case& one = cases[1];
    for (const Case& many : cases) {
        if (many.devices > 1) {
            std::printf("%s against one, wall: default %.3f, fast %.3f\n", many.name,
                        bench::median(many.usual.walls) / bench::median(one.usual.walls),
                        bench::median(many.fast.walls) / bench::median(one.fast.walls));
        }
    }
    std::printf("2000 bl: the largest image (2000 blocks) in fast transfer, from the wall time and "
                "the block period\nevery image delivered intact: %s\n",
                delivered ? "yes" : "no");
    return delivered ? 0 : 1;
}
