#include "system/Console.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace sys {

namespace {

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

} // namespace

// The lowest free number is the one a new descriptor gets, so the null device opened for a
// closed stream lands on that stream's number; in order from 0, none is skipped.
void keepStandardDescriptorsTaken() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (isOpen(fd)) {
            continue;
        }
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

bool isTerminal(int fd) {
    return ::isatty(fd) != 0;
}

TerminalSize terminalSize(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0) {
        return {};
    }
    return {size.ws_row, size.ws_col};
}

void prepareStandardStreams() {
    // Terminals take UTF-8 and escape sequences as they are.
}

// A terminal's title can be set by an escape sequence but not read back, so it is left as the
// user's shell keeps it.
ConsoleTitle::ConsoleTitle(const std::string& /*title*/) {}

ConsoleTitle::~ConsoleTitle() = default;

} // namespace sys
