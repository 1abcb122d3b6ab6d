#include "app/Display.h"

#include <cstdlib>

namespace app {

namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? '"' + std::string(value) + '"' : "not set";
}

} // namespace

// X11 and Wayland desktops name their display in the environment; say what it holds.
std::string noDisplayAdvice() {
    return "Start it on the desktop, or set DISPLAY (X11, now " + variable("DISPLAY") +
           ") or WAYLAND_DISPLAY (Wayland, now " + variable("WAYLAND_DISPLAY") +
           ") to a running display; without one, zelmflash-cli does the same work.";
}

} // namespace app
