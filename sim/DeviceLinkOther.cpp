#include "sim/DeviceLink.h"

namespace sim {

// Elsewhere no pseudo-terminal is told by its device node alone, so a link that is already there
// is always left alone; a link at a free place is made as on Linux.
bool isPseudoTerminal(const struct stat& /*status*/) {
    return false;
}

} // namespace sim
