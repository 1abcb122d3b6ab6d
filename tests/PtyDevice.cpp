#include "PtyDevice.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

PtyDevice::PtyDevice() {
    char name[256] = {};
    int master = -1;
    if (::openpty(&master, &slave_, name, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    master_ = master;
    path_ = name;
    // The slave starts in cooked mode; the port must find the line as raw as it leaves it, or
    // bytes written before its first open would be translated.
    termios tio{};
    ::tcgetattr(slave_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave_, TCSANOW, &tio);
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { run(); });
}

PtyDevice::~PtyDevice() {
    stopThread();
    if (master_ >= 0) {
        ::close(master_);
    }
    ::close(slave_);
    ::close(wake_);
}

void PtyDevice::setScript(Script script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
}

void PtyDevice::send(std::string_view bytes) {
    if (master_ < 0) {
        return; // an unplugged device reaches nobody
    }
    while (!bytes.empty()) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            throw std::runtime_error(std::string("device write failed: ") + std::strerror(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void PtyDevice::unplug() {
    stopThread();
    ::close(master_.exchange(-1));
}

std::string PtyDevice::transcript() const {
    std::lock_guard lock(mutex_);
    return transcript_;
}

bool PtyDevice::waitFor(const std::function<bool(const std::string&)>& done,
                        std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] { return done(transcript_); });
}

bool PtyDevice::waitForBytes(std::size_t count, std::chrono::milliseconds timeout) {
    return waitFor([count](const std::string& t) { return t.size() >= count; }, timeout);
}

void PtyDevice::stopThread() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
        thread_.join();
    }
}

void PtyDevice::run() {
    pollfd fds[2] = {{master_, POLLIN, 0}, {wake_, POLLIN, 0}};
    char buffer[4096];
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        if ((fds[0].revents & POLLIN) == 0) {
            continue;
        }
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) {
            continue;
        }
        const std::string_view chunk(buffer, static_cast<std::size_t>(n));
        Script script;
        {
            std::lock_guard lock(mutex_);
            transcript_.append(chunk);
            script = script_;
        }
        arrived_.notify_all();
        if (script) {
            script(*this, chunk);
        }
    }
}
