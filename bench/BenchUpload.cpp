// Times one 64 KiB upload through the termios port to the simulated Doser on a pseudo-terminal,
// and sets it against the floor the exchange itself prescribes: the Delays it asks for plus the
// time its uDelay pauses take. With --baud the simulator paces the bytes like a real line, and
// the time of a block is also set against the line's own limit. Prints the figures; it judges
// nothing.
#include "BenchSupport.h"
#include "firmware/FirmwareUpload.h"
#include "firmware/PlainMemo.h"
#include "serial/ReceiveText.h"
#include "serial/SerialPort.h"
#include "serial/Waits.h"
#include "sim/PtyDoser.h"

#include <CLI/CLI.hpp>
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kImageBytes = 64 * 1024;
constexpr std::size_t kBlockBytes = 128;

class Progress : public firmware::ProgressDisplay {
public:
    void setMinimum(int value) override { minimum_ = value; }
    void setMaximum(int value) override { maximum_ = value; }
    void setValue(int value) override { value_ = value; }

private:
    int minimum_ = 0;
    int maximum_ = 0;
    int value_ = 0;
};

/// The time from one accepted block to the next, as the device saw it, against what the
/// exchange prescribes for a block and, on a paced line, against the line's own limit.
void printBlockTimes(const std::vector<sim::Event>& events, double pauseSeconds, int baud) {
    std::vector<double> accepted; // seconds on the device's clock
    for (const sim::Event& event : events) {
        if (event.kind == sim::EventKind::BlockAccepted) {
            accepted.push_back(std::chrono::duration<double>(event.at).count());
        }
    }
    if (accepted.size() < 2) {
        return;
    }
    const double perBlockMs =
        1000.0 * (accepted.back() - accepted.front()) / static_cast<double>(accepted.size() - 1);
    // Both header bytes, the reply wait and the first reply poll; the data bytes' pauses.
    const double prescribedMs = 10 + 10 + 120 + 10 + 128 * pauseSeconds * 1000.0;
    std::printf("time per block:             %9.1f ms  (block to block, on the device)\n",
                perBlockMs);
    std::printf("prescribed per block:       %9.1f ms  (150 ms of Delays + 128 uDelay pauses)\n",
                prescribedMs);
    if (baud > 0) {
        const double lineMs = 1000.0 * static_cast<double>(sim::kFrameBytes) * 10.0 / baud;
        std::printf("line limit per block:       %9.1f ms  (132 bytes at %d baud 8N1)\n", lineMs,
                    baud);
        std::printf("line limit for the upload:  %9.3f s   (%zu blocks)\n",
                    lineMs * static_cast<double>(accepted.size()) / 1000.0, accepted.size());
    }
}

} // namespace

int main(int argc, char** argv) {
    CLI::App cli("Times a 64 KiB upload to the simulated Doser.");
    int baud = 0;
    cli.add_option("--baud", baud,
                   "Let the simulator pace the bytes like an 8N1 line at RATE baud (default: at "
                   "once)")
        ->type_name("RATE")
        ->check(CLI::PositiveNumber);
    CLI11_PARSE(cli, argc, argv);
    QCoreApplication app(argc, argv); // Delay processes Qt events

    std::mutex eventsMutex;         // events come on the device's thread
    std::vector<sim::Event> events; // the device keeps only their counts
    sim::Options options;
    options.baud = baud;
    options.onEvent = [&](const sim::Event& event) {
        std::lock_guard lock(eventsMutex);
        events.push_back(event);
    };
    sim::PtyDoser doser(options);

    serial::SerialPort port;
    port.SetDeviceName(doser.path());
    serial::useDoserLineSettings(port);

    serial::ReceiveText rx;
    bench::CountingWaits waits;
    firmware::PlainMemo memo;
    Progress progress;
    firmware::UploadContext ctx{port, rx, waits, memo, progress, {}};

    // The image ends on a block boundary, so a whole block of filler follows it.
    const std::string image = bench::randomImage(kImageBytes);
    auto buffer = std::make_unique<firmware::FileBufferArray>();
    std::copy(image.begin(), image.end(), buffer->begin());
    const std::string expected = bench::withFiller(image);

    std::printf("uploading %d bytes (%zu blocks) to %s, %s ...\n", kImageBytes,
                expected.size() / kBlockBytes, doser.path().c_str(),
                baud > 0 ? ("paced at " + std::to_string(baud) + " baud 8N1").c_str()
                         : "answered at once");
    std::fflush(stdout);

    const double cpuStart = bench::processCpuSeconds(); // every thread, the device's included
    const double start = bench::wallSeconds();
    firmware::UploadEnd end{};
    try {
        end = firmware::runUpload(ctx, *buffer, kImageBytes, "bench/image.bin");
    } catch (const std::exception& error) {
        std::printf("upload aborted: %s\n", error.what());
        return 1;
    }
    const double wall = bench::wallSeconds() - start;
    const double cpu = bench::processCpuSeconds() - cpuStart;

    const double delays = static_cast<double>(waits.askedMs) / 1000.0;
    const double pauses = waits.pauseSeconds;
    const double floor = delays + pauses;
    const bool intact = doser.uploads() == std::vector{expected};

    std::printf("upload result:              %s\n", bench::endName(end));
    std::printf("wall time:                  %9.3f s\n", wall);
    std::printf("prescribed Delays:          %9.3f s   (%llu calls)\n", delays,
                static_cast<unsigned long long>(waits.delays));
    std::printf("uDelay pauses, measured:    %9.3f s   (%llu calls, %.3f ms each)\n", pauses,
                static_cast<unsigned long long>(waits.pauses),
                pauses * 1000.0 / static_cast<double>(waits.pauses));
    std::printf("protocol floor:             %9.3f s   (Delays + uDelay pauses)\n", floor);
    std::printf("wall / floor:               %9.4f     (aim: at most 1.02)\n", wall / floor);
    std::printf("CPU time:                   %9.3f s\n", cpu);
    std::printf("CPU share of wall:          %8.1f %%\n", 100.0 * cpu / wall);
    std::printf("uDelay share of wall:       %8.1f %%    (aim: CPU share at most this + 3)\n",
                100.0 * pauses / wall);
    std::lock_guard lock(eventsMutex);
    printBlockTimes(events, pauses / static_cast<double>(waits.pauses), baud);
    std::printf("image delivered intact:     %s\n", intact ? "yes" : "no");
    return intact ? 0 : 1;
}
