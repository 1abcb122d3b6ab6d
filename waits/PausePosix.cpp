// The pause between data bytes on POSIX systems other than Linux (macOS): they have no absolute
// sleep and no timer slack to lower, so the pause sleeps what remains until its instant.
#include "waits/StopSignal.h"
#include "waits/Waits.h"

namespace waits {

void pauseUntil(std::int64_t instantNs) {
    sleepUntilInstant(instantNs);
}

} // namespace waits
