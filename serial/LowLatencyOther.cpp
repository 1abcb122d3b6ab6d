#include "serial/LowLatency.h"

namespace serial {

// macOS and Windows give an application no such request; their drivers choose their latency.
bool askLowLatency(std::intptr_t /*handle*/) {
    return false;
}

} // namespace serial
