// zelmflash-sim: a Zelmaris Doser on a pseudo-terminal, to try ZelmFlash and to replay a
// device's failures without one on the desk.
#include "sim/CommandLine.h"
#include "sim/DeviceLink.h"
#include "sim/PtyDoser.h"
#include "sim/Transcript.h"
#include "system/Console.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <thread>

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

/// Takes the first stop signal in a thread of its own, as POSIX has no wait for a signal with
/// a time limit; the main thread meanwhile watches for the device's unplugging.
class StopSignalWatch {
public:
    explicit StopSignalWatch(const sigset_t& signals)
        : signals_(signals), taker_([this] { take(); }) {}
    ~StopSignalWatch() {
        if (!waitFor(std::chrono::milliseconds(0))) {
            // Blocked everywhere, the signal stays pending for the taker alone and ends its wait.
            ::pthread_kill(taker_.native_handle(), SIGTERM);
        }
        taker_.join();
    }
    StopSignalWatch(const StopSignalWatch&) = delete;
    StopSignalWatch& operator=(const StopSignalWatch&) = delete;

    /// True once a stop signal has come; waits for one at most interval.
    bool waitFor(std::chrono::milliseconds interval) {
        std::unique_lock lock(mutex_);
        return came_.wait_for(lock, interval, [this] { return taken_; });
    }

private:
    void take() {
        int number = 0;
        ::sigwait(&signals_, &number);
        {
            const std::lock_guard lock(mutex_);
            taken_ = true;
        }
        came_.notify_all();
    }

    const sigset_t signals_; // holds SIGTERM, which the destructor sends
    std::mutex mutex_;
    std::condition_variable came_;
    bool taken_ = false; // guarded by mutex_
    std::thread taker_;  // last: starts once the rest is there
};

void waitForStop(const sigset_t& signals, const sim::PtyDoser& doser) {
    StopSignalWatch watch(signals);
    while (!doser.unplugged() && !watch.waitFor(std::chrono::milliseconds(100))) {
    }
}

/// Plays the device until a stop signal or its unplugging.
void playUntilStopped(const sim::ProgramSettings& settings, const sigset_t& signals) {
    sim::PtyDoser doser(settings.device);
    std::optional<sim::DeviceLink> link;
    if (!settings.linkPath.empty()) {
        link.emplace(settings.linkPath, doser.path());
    }
    std::printf("%s\n", doser.path().c_str());
    std::fflush(stdout);
    waitForStop(signals, doser);
}

constexpr int kUsage = 64;        // as zelmflash-cli
constexpr int kLogIncomplete = 1; // the device played, but its log misses lines

/// The transcript, its log file opened; nothing when the file cannot be, which is said.
std::unique_ptr<sim::Transcript> openTranscript(const std::string& logPath) {
    try {
        return std::make_unique<sim::Transcript>(logPath);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zelmflash-sim: --log: %s\n", error.what());
        return nullptr;
    }
}

int run(sim::ProgramSettings& settings) {
    const sigset_t signals = stopSignals();
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr); // before the device's thread starts
    std::signal(SIGPIPE, SIG_IGN); // a closed standard output must not skip the clean-up

    const std::unique_ptr<sim::Transcript> opened = openTranscript(settings.logPath);
    if (!opened) {
        return kUsage;
    }
    sim::Transcript& transcript = *opened;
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
    playUntilStopped(settings, signals);
    // The device's thread, which writes the transcript, has ended.
    transcript.finish();
    return transcript.logFailed() ? kLogIncomplete : 0;
}

} // namespace

int main(int argc, char** argv) {
    sys::keepStandardDescriptorsTaken(); // before the log or the link is made
    CLI::App app("", "zelmflash-sim");
    app.set_version_flag("--version", ZELMFLASH_VERSION);
    sim::ProgramSettings settings;
    sim::addOptions(app, settings);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? 0 : kUsage;
    }
    try {
        return run(settings);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zelmflash-sim: %s\n", error.what());
        return 1;
    }
}
