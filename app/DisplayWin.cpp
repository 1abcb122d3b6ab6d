#include "app/Display.h"

namespace app {

// Windows always gives a program started on the desktop its display; only a service or a
// remote session without one leaves it out.
std::string noDisplayAdvice() {
    return "Start it from the Start menu or Explorer on the desktop; without a desktop, "
           "zelmflash-cli.exe does the same work.";
}

} // namespace app
