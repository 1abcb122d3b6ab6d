/*
 * Waits on the watch's descriptor and the stop's wake together; a stop already raised ends it
 * before any wait, and a timeout and a stop both come back as false.
 */
#include "cli/Interrupt.h"

#include "ports/PortWatch.h"
#include "system/Wake.h"
#include "waits/StopSignal.h"

namespace cli {

bool waitForWatchOrStop(ports::PortWatch& watch, const waits::StopSignal& stop, int timeoutMs) {
    while (!stop.raised()) {
        switch (sys::waitForReadableOrWake(watch.fd(), stop.wake(), timeoutMs)) {
        case sys::WaitEnd::TimedOut:
            return false;
        case sys::WaitEnd::Readable:
            return watch.drain();
        case sys::WaitEnd::Woken:
            break; // raised, or an interrupted wait: looked at again
        }
    }
    return false;
}

} // namespace cli
