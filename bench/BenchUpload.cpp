// Times one 64 KiB upload through the termios port to the simulated Doser on a pseudo-terminal,
// and sets it against the floor the exchange itself prescribes: the Delays it asks for plus the
// time its uDelay pauses take. With --baud the simulator paces the bytes like a real line, and
// the time of a block is also set against the line's own limit. With --compare-pauses the
// upload is run in turns with the sleeping pause of today and the busy count it replaced, and
// their CPU shares and block periods are printed side by side. Prints the figures; it judges
// nothing.
#include "BenchSupport.h"
#include "PlainMemo.h"
#include "UploadEnds.h"
#include "firmware/FirmwareUpload.h"
#include "firmware/MemoNarration.h"
#include "serial/ReceiveText.h"
#include "serial/SerialPort.h"
#include "sim/PtyDoser.h"
#include "waits/Waits.h"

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

constexpr std::int32_t kDefaultImageBytes = 64 * 1024;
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

/// Seconds on the device's clock at which it accepted each block.
std::vector<double> acceptedAt(const std::vector<sim::Event>& events) {
    std::vector<double> accepted;
    for (const sim::Event& event : events) {
        if (event.kind == sim::EventKind::BlockAccepted) {
            accepted.push_back(std::chrono::duration<double>(event.at).count());
        }
    }
    return accepted;
}

/// The mean time from one accepted block to the next, as the device saw it; 0 without two.
double blockPeriodMs(const std::vector<double>& accepted) {
    return accepted.size() < 2 ? 0.0
                               : 1000.0 * (accepted.back() - accepted.front()) /
                                     static_cast<double>(accepted.size() - 1);
}

/// The time from one accepted block to the next, as the device saw it, against what the
/// exchange prescribes for a block and, on a paced line, against the line's own limit.
void printBlockTimes(const std::vector<sim::Event>& events, double pauseSeconds, int baud) {
    const std::vector<double> accepted = acceptedAt(events);
    if (accepted.size() < 2) {
        return;
    }
    const double perBlockMs = blockPeriodMs(accepted);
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

/// What one upload to a fresh simulated Doser came to.
struct Run {
    firmware::UploadEnd end{};
    bool intact = false;
    double wall = 0;
    double cpu = 0;
    bench::CountingWaits* waits = nullptr;
    std::vector<sim::Event> events;
};

Run uploadOnce(int baud, std::int32_t imageBytes, bench::CountingWaits& waits, bool announce) {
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
    PlainMemo memo;
    Progress progress;
    firmware::MemoNarration narration(memo, progress);
    const firmware::UploadContext ctx{port, rx, waits, narration};

    // An image that ends on a block boundary is followed by a whole block of filler.
    const std::string image = bench::randomImage(imageBytes);
    auto buffer = std::make_unique<firmware::FileBufferArray>();
    std::copy(image.begin(), image.end(), buffer->begin());
    const std::string expected = bench::withFiller(image);

    if (announce) {
        std::printf("uploading %d bytes (%zu blocks) to %s, %s ...\n", imageBytes,
                    expected.size() / kBlockBytes, doser.path().c_str(),
                    baud > 0 ? ("paced at " + std::to_string(baud) + " baud 8N1").c_str()
                             : "answered at once");
        std::fflush(stdout);
    }
    Run run;
    run.waits = &waits;
    const double cpuStart = bench::processCpuSeconds(); // every thread, the device's included
    const double start = bench::wallSeconds();
    run.end = firmware::runUpload(ctx, *buffer, imageBytes, "bench/image.bin").end;
    run.wall = bench::wallSeconds() - start;
    run.cpu = bench::processCpuSeconds() - cpuStart;
    port.SetActive(false);
    run.intact = doser.uploads() == std::vector{expected};
    std::lock_guard lock(eventsMutex);
    run.events = events;
    return run;
}

void printOneRun(const Run& run, int baud) {
    const bench::CountingWaits& waits = *run.waits;
    const double delays = static_cast<double>(waits.askedMs) / 1000.0;
    const double pauses = waits.pauseSeconds;
    const double floor = delays + pauses;
    std::printf("upload result:              %s\n", bench::endName(run.end));
    std::printf("wall time:                  %9.3f s\n", run.wall);
    std::printf("prescribed Delays:          %9.3f s   (%llu calls)\n", delays,
                static_cast<unsigned long long>(waits.delays));
    std::printf("uDelay pauses, measured:    %9.3f s   (%llu calls, %.3f ms each)\n", pauses,
                static_cast<unsigned long long>(waits.pauses),
                pauses * 1000.0 / static_cast<double>(waits.pauses));
    std::printf("protocol floor:             %9.3f s   (Delays + uDelay pauses)\n", floor);
    std::printf("wall / floor:               %9.4f     (aim: at most 1.02)\n", run.wall / floor);
    std::printf("CPU time:                   %9.3f s\n", run.cpu);
    std::printf("CPU share of wall:          %8.1f %%\n", 100.0 * run.cpu / run.wall);
    std::printf("uDelay share of wall:       %8.1f %%    (aim: CPU share at most this + 3)\n",
                100.0 * pauses / run.wall);
    printBlockTimes(run.events, pauses / static_cast<double>(waits.pauses), baud);
    std::printf("image delivered intact:     %s\n", run.intact ? "yes" : "no");
}

/// Figures of the runs of one kind of pause.
struct PauseFigures {
    std::vector<double> cpuShare, blockMs, pauseMs, wall;
};

/// Rounds of the upload, the sleeping pause and the busy count in turns, the order swapped
/// every round so neither always runs on a warmer machine.
bool comparePauses(int baud, std::int32_t imageBytes, int rounds) {
    std::printf(
        "%d-byte uploads, %s, sleeping pause against busy count, %d rounds each\n", imageBytes,
        baud > 0 ? ("paced at " + std::to_string(baud) + " baud").c_str() : "answered at once",
        rounds);
    std::printf("the busy count's length, calibrated at first use: %.3f ms\n",
                static_cast<double>(waits::busyPauseNs(500)) / 1e6);
    PauseFigures sleeping, busy;
    bool intact = true;
    for (int round = 1; round <= rounds; ++round) {
        const bool busyFirst = round % 2 == 0;
        for (const bool busyPauses : {busyFirst, !busyFirst}) {
            bench::CountingWaits waits;
            waits.busyPauses = busyPauses;
            const Run run = uploadOnce(baud, imageBytes, waits, false);
            intact = intact && run.intact && run.end == firmware::UploadEnd::Success;
            PauseFigures& figures = busyPauses ? busy : sleeping;
            figures.cpuShare.push_back(100.0 * run.cpu / run.wall);
            figures.blockMs.push_back(blockPeriodMs(acceptedAt(run.events)));
            figures.pauseMs.push_back(1000.0 * waits.pauseSeconds /
                                      static_cast<double>(waits.pauses));
            figures.wall.push_back(run.wall);
            std::printf("  round %d, %-8s pause: %.3f ms a pause, %.2f ms a block, %.1f %% "
                        "CPU, %.2f s%s\n",
                        round, busyPauses ? "busy" : "sleeping", figures.pauseMs.back(),
                        figures.blockMs.back(), figures.cpuShare.back(), run.wall,
                        run.intact ? "" : ", NOT DELIVERED");
            std::fflush(stdout);
        }
    }
    const auto row = [](const char* name, const PauseFigures& f) {
        std::printf("  %-9s %9.3f ms %10.2f ms %7.1f %% %9.2f s\n", name, bench::median(f.pauseMs),
                    bench::median(f.blockMs), bench::median(f.cpuShare), bench::median(f.wall));
    };
    std::printf("medians:    pause     block period  CPU share  wall\n");
    row("busy", busy);
    row("sleeping", sleeping);
    std::printf("block period, sleeping / busy: %.4f\n",
                bench::median(sleeping.blockMs) / bench::median(busy.blockMs));
    std::printf("every image delivered intact: %s\n", intact ? "yes" : "no");
    return intact;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App cli("Times an upload (64 KiB by default) to the simulated Doser.");
    int baud = 0;
    cli.add_option("--baud", baud,
                   "Let the simulator pace the bytes like an 8N1 line at RATE baud (default: at "
                   "once)")
        ->type_name("RATE")
        ->check(CLI::PositiveNumber);
    std::int32_t imageBytes = kDefaultImageBytes;
    cli.add_option("--bytes", imageBytes, "The image's size")
        ->type_name("BYTES")
        ->check(CLI::Range(11, 255999));
    int rounds = 0;
    cli.add_option("--compare-pauses", rounds,
                   "Upload ROUNDS times with the sleeping pause and as often with the busy count "
                   "it replaced, in turns, and print both side by side")
        ->type_name("ROUNDS")
        ->check(CLI::PositiveNumber);
    CLI11_PARSE(cli, argc, argv);
    QCoreApplication app(argc, argv); // Delay processes Qt events

    try {
        if (rounds > 0) {
            return comparePauses(baud, imageBytes, rounds) ? 0 : 1;
        }
        bench::CountingWaits waits;
        const Run run = uploadOnce(baud, imageBytes, waits, true);
        printOneRun(run, baud);
        return run.intact ? 0 : 1;
    } catch (const std::exception& error) {
        std::printf("upload aborted: %s\n", error.what());
        return 1;
    }
}
