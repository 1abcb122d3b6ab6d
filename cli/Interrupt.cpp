#include "cli/Interrupt.h"

#include "serial/ClockWaits.h"

#include <csignal>

namespace cli {

namespace {

serial::StopSignal* gStop = nullptr;
struct sigaction gEarlierInterrupt {};
struct sigaction gEarlierTerminate {};
struct sigaction gEarlierHangUp {};

extern "C" void raiseStop(int /*signal*/) {
    gStop->raise();
}

} // namespace

void ignoreBrokenPipes() {
    std::signal(SIGPIPE, SIG_IGN);
}

StopOnSignals::StopOnSignals(serial::StopSignal& stop) {
    gStop = &stop;
    struct sigaction action {};
    action.sa_handler = raiseStop;
    sigemptyset(&action.sa_mask);
    // Restarted calls: a write to the device in hand completes instead of failing with EINTR,
    // and the waits see the stop themselves.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &gEarlierInterrupt);
    ::sigaction(SIGTERM, &action, &gEarlierTerminate);
    ::sigaction(SIGHUP, &action, &gEarlierHangUp);
}

StopOnSignals::~StopOnSignals() {
    ::sigaction(SIGINT, &gEarlierInterrupt, nullptr);
    ::sigaction(SIGTERM, &gEarlierTerminate, nullptr);
    ::sigaction(SIGHUP, &gEarlierHangUp, nullptr);
    gStop = nullptr;
}

} // namespace cli
