/*
 * Turns SIGINT, SIGTERM and SIGHUP into a raised stop while a StopOnSignals lives, and waits on a
 * port watch and a stop together. A signal handler is handed no pointer of ours, so the
 * constructors leave its targets in file-wide pointers, which serve one StopOnSignals at a time.
 */
#include "cli/Interrupt.h"

#include "ports/PortWatch.h"
#include "waits/StopSignal.h"

#include <csignal>
#include <poll.h>

namespace cli {

namespace {

waits::StopSignal* gStop = nullptr;
waits::StopSignal* gThen = nullptr;
struct sigaction gEarlierInterrupt {};
struct sigaction gEarlierTerminate {};
struct sigaction gEarlierHangUp {};

extern "C" void raiseStop(int /*signal*/) {
    // With two stops, a signal goes to the second once the first is raised.
    if (gThen != nullptr && gStop->raised()) {
        gThen->raise();
    } else {
        gStop->raise();
    }
}

} // namespace

void ignoreBrokenPipes() {
    std::signal(SIGPIPE, SIG_IGN);
}

StopOnSignals::StopOnSignals(waits::StopSignal& stop) {
    // Set before the handlers go in: a signal may arrive at once, and raiseStop uses gStop
    // unchecked.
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

StopOnSignals::StopOnSignals(waits::StopSignal& first, waits::StopSignal& then)
    : StopOnSignals(first) {
    gThen = &then;
}

StopOnSignals::~StopOnSignals() {
    ::sigaction(SIGINT, &gEarlierInterrupt, nullptr);
    ::sigaction(SIGTERM, &gEarlierTerminate, nullptr);
    ::sigaction(SIGHUP, &gEarlierHangUp, nullptr);
    gStop = nullptr;
    gThen = nullptr;
}

bool waitForWatchOrStop(ports::PortWatch& watch, const waits::StopSignal& stop, int timeoutMs) {
    pollfd fds[] = {{watch.fd(), POLLIN, 0}, {static_cast<int>(stop.waitable()), POLLIN, 0}};
    while (!stop.raised()) {
        // A signal makes poll return -1 even under SA_RESTART; the loop then looks at the stop
        // again.
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready == 0) {
            return false;
        }
        if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
            return watch.drain();
        }
    }
    return false;
}

} // namespace cli
