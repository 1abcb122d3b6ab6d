#include "TerminalInput.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

bool waitForTerminalInput(const std::string& path, std::size_t count,
                          std::chrono::milliseconds timeout) {
    // A descriptor of its own: the queue is the terminal's, shared by all who have it open, and
    // opening it discards nothing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int waiting = 0;
    while (::ioctl(fd, FIONREAD, &waiting) == 0 && static_cast<std::size_t>(waiting) < count &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(fd);
    return static_cast<std::size_t>(waiting) >= count;
}
