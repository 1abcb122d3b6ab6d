// Linux: the process table tells who a terminal belongs to, the serial driver its latency.
#include "serial/TerminalDevice.h"

#include <cctype>
#include <dirent.h>
#include <fstream>
#include <linux/serial.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace serial {

namespace {

/// The controlling terminal of process pid as the kernel encodes it in /proc/PID/stat
/// (0: none), or -1 when the process is gone or unreadable.
long long controllingTerminalOf(const char* pid) {
    std::ifstream stat(std::string("/proc/") + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return -1;
    }
    // The command name in parentheses may hold spaces and parentheses itself.
    const auto nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos) {
        return -1;
    }
    std::istringstream fields(line.substr(nameEnd + 1));
    std::string state;
    long long parent = 0, group = 0, session = 0, terminal = -1;
    fields >> state >> parent >> group >> session >> terminal;
    return fields ? terminal : -1;
}

bool sameDevice(long long encoded, dev_t device) {
    const auto encodedMajor = static_cast<unsigned>((encoded >> 8) & 0xfff);
    const auto encodedMinor = static_cast<unsigned>((encoded & 0xff) | ((encoded >> 12) & 0xfff00));
    return encodedMajor == major(device) && encodedMinor == minor(device);
}

/// Any process whose controlling terminal is device: a session lives on it.
bool someoneControlledBy(dev_t device) {
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) {
        return false;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(processes)) {
        if (std::isdigit(static_cast<unsigned char>(entry->d_name[0])) &&
            sameDevice(controllingTerminalOf(entry->d_name), device)) {
            found = true;
            break;
        }
    }
    ::closedir(processes);
    return found;
}

} // namespace

bool isSessionTerminal(int fd) {
    if (!::isatty(fd)) {
        return false;
    }
    if (::tcgetsid(fd) != -1) {
        return true; // this program's own controlling terminal
    }
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && someoneControlledBy(info.st_rdev);
}

// The flag belongs to the driver's port and stays set after this program closes it, as the
// line settings do.
bool askLowLatency(std::intptr_t handle) {
    const int fd = static_cast<int>(handle);
    serial_struct settings{};
    if (::ioctl(fd, TIOCGSERIAL, &settings) != 0) {
        return false;
    }
    if ((settings.flags & ASYNC_LOW_LATENCY) != 0) {
        return true;
    }
    settings.flags |= ASYNC_LOW_LATENCY;
    return ::ioctl(fd, TIOCSSERIAL, &settings) == 0;
}

} // namespace serial
