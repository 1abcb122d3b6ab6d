#include "sim/PseudoTerminal.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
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

/// The time left until due, for ppoll; null to wait without limit.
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

} // namespace

PseudoTerminal::PseudoTerminal() {
    char name[256] = {};
    int master = -1;
    if (::openpty(&master, &slave_, name, nullptr, nullptr) != 0) {
        throwSystemError("openpty");
    }
    master_ = master;
    path_ = name;
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK); // see send()
    // The slave starts in cooked mode; the port must find the line as raw as it leaves it, or
    // bytes written before its first open would be translated.
    termios tio{};
    ::tcgetattr(slave_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave_, TCSANOW, &tio);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
        const int error = errno;
        ::close(master_);
        ::close(slave_);
        throw std::system_error(error, std::generic_category(), "eventfd");
    }
}

PseudoTerminal::~PseudoTerminal() {
    stop();
    if (master_ >= 0) {
        ::close(master_);
    }
    ::close(slave_);
    ::close(wake_);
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
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wake_, &one, sizeof one);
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
        const short reading = peer.wantsBytes() ? POLLIN : 0;
        pollfd fds[2] = {{master_, reading, 0}, {wake_, POLLIN, 0}};
        if (::ppoll(fds, 2, timeout, nullptr) < 0 && errno != EINTR) {
            return;
        }
        if (fds[1].revents != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto n = ::read(wake_, &count, sizeof count);
        }
        if (stopping_) {
            return;
        }
        if ((fds[0].revents & POLLIN) != 0) {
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
