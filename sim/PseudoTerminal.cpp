#include "sim/PseudoTerminal.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/select.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

/// How long a send waits for room in the port's input queue before the rest is lost.
constexpr int kOverrunGraceMs = 100;

[[noreturn]] void throwSystemError(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

/// The time left until due, for pselect; null to wait without limit.
const timespec* timeoutUntil(Clock::time_point due, timespec& storage) {
    if (due == Clock::time_point::max()) {
        return nullptr;
    }
    const auto left = std::max(due - Clock::now(), Clock::duration::zero());
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    storage.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    storage.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    return &storage;
}

bool setCloseOnExecNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
           ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

/// Waits until the master is readable (when reading), the wake pipe is, or timeout has passed;
/// sets the two flags. pselect rather than poll: it waits to the nanosecond, and the device's
/// bytes are due at fractions of a millisecond.
bool waitForEither(int master, bool reading, int wake, const timespec* timeout,
                   bool& masterReadable, bool& woken) {
    fd_set readable;
    FD_ZERO(&readable);
    reading = reading && master >= 0; // hung up meanwhile
    if (reading) {
        FD_SET(master, &readable);
    }
    FD_SET(wake, &readable);
    if (::pselect(std::max(master, wake) + 1, &readable, nullptr, nullptr, timeout, nullptr) < 0) {
        masterReadable = woken = false;
        return errno == EINTR;
    }
    masterReadable = reading && FD_ISSET(master, &readable);
    woken = FD_ISSET(wake, &readable);
    return true;
}

/// The name of the slave of a new master; empty, errno set, when it cannot be had.
std::string slaveName(int master) {
    static std::mutex naming; // ptsname's text is the whole process's
    const std::lock_guard lock(naming);
    const char* name =
        ::grantpt(master) == 0 && ::unlockpt(master) == 0 ? ::ptsname(master) : nullptr;
    return name != nullptr ? name : "";
}

} // namespace

PseudoTerminal::PseudoTerminal() {
    // POSIX's own calls, rather than openpty, whose header differs between Linux and macOS.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) {
        throwSystemError("posix_openpt");
    }
    // Neither end may leak into a program the host starts: a copy of the master there would
    // keep the line up after the device hung up.
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    path_ = slaveName(master);
    slave_ = path_.empty() ? -1 : ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        const int error = errno;
        ::close(master);
        throw std::system_error(error, std::generic_category(), "open the pseudo-terminal");
    }
    master_ = master;
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK); // see send()
    // The slave starts in cooked mode; the port must find the line as raw as it leaves it, or
    // bytes written before its first open would be translated.
    termios tio{};
    ::tcgetattr(slave_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave_, TCSANOW, &tio);
    int error = 0;
    if (::pipe(wake_) != 0 || !setCloseOnExecNonBlocking(wake_[0]) ||
        !setCloseOnExecNonBlocking(wake_[1])) {
        error = errno;
    } else if (std::max(master, wake_[0]) >= FD_SETSIZE) {
        error = EMFILE; // pselect watches only descriptors below FD_SETSIZE
    }
    if (error != 0) {
        closeWakePipe();
        ::close(master_);
        ::close(slave_);
        throw std::system_error(error, std::generic_category(), "wake pipe");
    }
}

PseudoTerminal::~PseudoTerminal() {
    stop();
    if (master_ >= 0) {
        ::close(master_);
    }
    ::close(slave_);
    closeWakePipe();
}

void PseudoTerminal::closeWakePipe() {
    for (int& fd : wake_) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

void PseudoTerminal::start(Peer& peer, Listening listening) {
    thread_ = std::thread([this, &peer, listening] { run(peer, listening); });
}

void PseudoTerminal::stop() {
    if (thread_.joinable()) {
        stopping_ = true;
        signal();
        thread_.join();
    }
}

void PseudoTerminal::reschedule() {
    signal();
}

void PseudoTerminal::signal() {
    const char byte = 1;
    // A full pipe wakes the thread already.
    [[maybe_unused]] const auto n = ::write(wake_[1], &byte, 1);
}

void PseudoTerminal::send(std::string_view bytes) {
    std::lock_guard lock(closing_);
    while (!bytes.empty() && master_ >= 0) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0 && errno == EAGAIN) {
            // The port's input queue is full. A device does not wait for its host: after a
            // moment's grace the rest is lost, as on a real line, and the device goes on.
            pollfd writable{master_, POLLOUT, 0};
            if (::poll(&writable, 1, kOverrunGraceMs) <= 0) {
                return;
            }
            continue;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwSystemError("write to the pseudo-terminal");
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void PseudoTerminal::hangUp() {
    if (runner_ != std::this_thread::get_id()) {
        stop();
    }
    std::lock_guard lock(closing_);
    const int master = master_.exchange(-1);
    if (master >= 0) {
        ::close(master);
    }
}

void PseudoTerminal::run(Peer& peer, Listening listening) {
    runner_ = std::this_thread::get_id();
    char buffer[4096];
    static constexpr timespec kNoWait{};
    while (!stopping_ && master_ >= 0) {
        timespec storage{};
        const timespec* timeout =
            listening == Listening::Always ? &kNoWait : timeoutUntil(peer.nextDue(), storage);
        bool readable = false;
        bool woken = false;
        if (!waitForEither(master_, peer.wantsBytes(), wake_[0], timeout, readable, woken)) {
            return;
        }
        if (woken) {
            char bytes[64];
            while (::read(wake_[0], bytes, sizeof bytes) > 0) {
            }
        }
        if (stopping_) {
            return;
        }
        if (readable) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) {
                peer.heard(std::string_view(buffer, static_cast<std::size_t>(n)), Clock::now());
            }
        }
        if (master_ >= 0 && peer.nextDue() <= Clock::now()) {
            peer.due(Clock::now());
        }
    }
}

} // namespace sim
