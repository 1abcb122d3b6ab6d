// The clock's waits on POSIX systems other than Linux (macOS). They have no absolute sleep and
// no timer slack to lower, so the pause between data bytes sleeps what remains until its
// instant; and no timer that a poll can wait on, so the wake alarm is a thread's.
#include "waits/Clock.h"
#include "waits/StopSignal.h"

#include <QSocketNotifier>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace waits {

namespace {

using Instant = std::chrono::steady_clock::time_point;

// monotonicNs() counts the steady clock, so its instants convert without a second clock read.
Instant toInstant(std::int64_t instantNs) {
    return Instant(
        std::chrono::duration_cast<Instant::duration>(std::chrono::nanoseconds(instantNs)));
}

bool setCloseOnExecNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
           ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}

// A thread sleeps on a condition variable until the steady-clock instant and then writes one
// byte into a pipe that the event loop watches; POSIX has no timer that a poll can wait on.
// The condition variable waits on the monotonic clock itself, so the wake is as precise as the
// system's sleep; setting a new instant takes the lock and wakes the thread.
class PipeWakeAlarm : public WakeAlarm {
public:
    PipeWakeAlarm() {
        if (::pipe(pipe_) != 0) {
            return; // the ends stay -1
        }
        if (!setCloseOnExecNonBlocking(pipe_[0]) || !setCloseOnExecNonBlocking(pipe_[1])) {
            closePipe();
            return;
        }
        notifier_.emplace(pipe_[0], QSocketNotifier::Read);
        QObject::connect(&*notifier_, &QSocketNotifier::activated, [this] { acknowledge(); });
        try {
            ringer_ = std::thread([this] { ringWhenDue(); });
        } catch (const std::system_error&) {
            notifier_.reset(); // nothing would ring: ringAt says so and the caller polls
            closePipe();
        }
    }

    ~PipeWakeAlarm() override {
        if (ringer_.joinable() && !inOwnProcess()) {
            ringer_.detach(); // a child made by fork: the thread is its parent's alone
        }
        if (ringer_.joinable()) {
            {
                const std::lock_guard lock(mutex_);
                stopping_ = true;
            }
            changed_.notify_one();
            ringer_.join();
        }
        notifier_.reset();
        closePipe();
    }
    PipeWakeAlarm(const PipeWakeAlarm&) = delete;
    PipeWakeAlarm& operator=(const PipeWakeAlarm&) = delete;

    bool ringAt(std::int64_t instantNs) override {
        if (!ringer_.joinable() || !inOwnProcess()) {
            return false;
        }
        {
            const std::lock_guard lock(mutex_);
            due_ = toInstant(instantNs);
        }
        changed_.notify_one();
        return true;
    }

private:
    /// A child made by fork has the pipe but not the thread, which nothing there would ring.
    bool inOwnProcess() const { return ::getpid() == owner_; }

    void ringWhenDue() {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (!due_) {
                changed_.wait(lock);
                continue;
            }
            const Instant due = *due_;
            // A new instant, a stop or a spurious wake: look again before ringing.
            if (changed_.wait_until(lock, due) == std::cv_status::timeout && due_ == due) {
                due_.reset();
                ring();
            }
        }
    }

    void ring() {
        const char byte = 1;
        // A full pipe holds wakes enough already; the loop drains it on its next pass.
        [[maybe_unused]] const auto n = ::write(pipe_[1], &byte, 1);
    }

    void acknowledge() {
        char bytes[64];
        while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
        }
    }

    void closePipe() {
        for (int& fd : pipe_) {
            if (fd >= 0) {
                ::close(fd);
                fd = -1;
            }
        }
    }

    const pid_t owner_ = ::getpid();
    int pipe_[2] = {-1, -1}; // read end, write end
    std::optional<QSocketNotifier> notifier_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Instant> due_; // guarded by mutex_
    bool stopping_ = false;      // guarded by mutex_
    std::thread ringer_;         // joined before the members it uses go
};

} // namespace

void pauseUntil(std::int64_t instantNs) {
    sleepUntilInstant(instantNs);
}

std::unique_ptr<WakeAlarm> makeWakeAlarm() {
    return std::make_unique<PipeWakeAlarm>();
}

} // namespace waits
