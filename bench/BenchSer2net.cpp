// The block period of an upload through Debian's ser2net, raw and with RFC 2217, against the
// same upload on the local pseudo-terminal, each to a simulated Doser that paces its line at
// 19200 baud; then eight Dosers behind eight ser2net ports at once against one. zelmflash-cli
// runs as its own process; the period is measured on the device's clock, from the first block
// it acknowledges to the last. Then 8, 16 and 64 Dosers behind ser2net at once: the wall time
// against one's, the CPU share per device and the program's peak memory. Prints figures;
// judges nothing.
#include "BenchSupport.h"
#include "CliUploads.h"
#include "Ser2net.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using bench::Way;

constexpr int kBaud = bench::kLineBaud;
constexpr std::size_t kDevices = 8;

} // namespace

int main(int argc, char** argv) {
    if (Ser2net::program().empty()) {
        std::printf("ser2net is not installed (apt-get install ser2net); nothing to measure\n");
        return 1;
    }
    bench::raiseOpenFileLimit();
    const std::size_t imageBytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 8 * 1024;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    std::string image;
    const std::string imagePath =
        bench::writeBenchImage(imageBytes, "zelmflash-bench-ser2net.bin", image);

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
    const std::string load = bench::loadAverageText();
    if (!load.empty()) {
        std::printf("at the start: %s\n", load.c_str());
    }
    bool allDelivered = true;
    for (int round = 1; round <= rounds; ++round) {
        for (Case& c : cases) {
            const bench::UploadFigures figures =
                bench::uploadToDosers(c.way, c.devices, imagePath, image);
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
    const double local = bench::median(cases[0].periods);
    const double oneTelnet = bench::median(cases[2].periods);
    std::printf("median block period:\n");
    for (const Case& c : cases) {
        std::printf("  %-32s %.2f ms, %.4f of local\n", c.name, bench::median(c.periods),
                    bench::median(c.periods) / local);
    }
    std::printf("8 at once against one, through ser2net telnet: %.4f\n",
                bench::median(cases[4].periods) / oneTelnet);
    std::printf("through ser2net telnet, medians:\n"
                "  devices   wall      against one   CPU per device   peak memory\n");
    for (const Case& c : cases) {
        if (c.way == Way::Rfc2217) {
            std::printf("  %7zu   %6.2f s  %11.4f   %12.2f %%   %8.1f MiB\n", c.devices,
                        bench::median(c.wall), bench::median(c.wall) / bench::median(cases[2].wall),
                        bench::median(c.sharePerDevice), bench::median(c.memoryMiB));
        }
    }
    std::printf("every image delivered intact: %s\n", allDelivered ? "yes" : "no");
    return allDelivered ? 0 : 1;
}
