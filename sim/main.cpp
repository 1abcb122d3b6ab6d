// zelmflash-sim: a Zelmaris Doser on a pseudo-terminal, to try ZelmFlash and to replay a
// device's failures without one on the desk.
#include "sim/CommandLine.h"
#include "sim/DeviceLink.h"
#include "sim/PtyDoser.h"
#include "sim/Transcript.h"

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>

namespace {

/// The signals that end the program. They are blocked in every thread and taken by
/// waitForStop, so that the link is removed on the way out.
sigset_t stopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    return signals;
}

void waitForStop(const sigset_t& signals, const sim::PtyDoser& doser) {
    const timespec interval{0, 100'000'000};
    while (!doser.unplugged()) {
        if (::sigtimedwait(&signals, nullptr, &interval) > 0) {
            return;
        }
    }
}

int run(sim::ProgramSettings& settings) {
    const sigset_t signals = stopSignals();
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr); // before the device's thread starts
    std::signal(SIGPIPE, SIG_IGN); // a closed standard output must not skip the clean-up

    sim::Transcript transcript(settings.logPath);
    settings.device.onEvent = [&transcript](const sim::Event& event) { transcript.write(event); };
    if (!settings.outPath.empty()) {
        settings.device.onUpload = [&settings](const std::string& data) {
            try {
                sim::saveUpload(settings.outPath, data);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "zelmflash-sim: %s\n", error.what());
            }
        };
    }
    sim::PtyDoser doser(settings.device);
    std::optional<sim::DeviceLink> link;
    if (!settings.linkPath.empty()) {
        link.emplace(settings.linkPath, doser.path());
    }
    std::printf("%s\n", doser.path().c_str());
    std::fflush(stdout);
    waitForStop(signals, doser);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app;
    sim::ProgramSettings settings;
    sim::addOptions(app, settings);
    CLI11_PARSE(app, argc, argv);
    try {
        return run(settings);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zelmflash-sim: %s\n", error.what());
        return 1;
    }
}
