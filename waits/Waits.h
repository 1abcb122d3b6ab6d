#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace waits {

/// The two waits of every exchange with the device. Delay, uDelay and TickCount keep the
/// original program's spelling; what this program added is camelCase.
class Waits {
public:
    virtual ~Waits() = default;
    /// Waits ms milliseconds of the tick counter while user-interface events keep being
    /// processed, at least once even for 0. Throws WaitCancelled once the program is closing.
    virtual void Delay(std::uint32_t ms) = 0;
    /// A pause as long as n x n idle passes take on this machine (busyPauseNs), that processes
    /// no events; paces data bytes.
    virtual void uDelay(std::uint32_t n) = 0;
    /// The pause before a data byte, counted from previousWriteNs (monotonicNs()), an instant
    /// by which the write of the byte before had begun (the upload takes the one it returned
    /// at), instead of from now; 0: there was none, count from now. Waits that only keep the
    /// historic uDelay pause from now.
    virtual void uDelayAfterWrite(std::uint32_t n, std::int64_t previousWriteNs) {
        static_cast<void>(previousWriteNs);
        uDelay(n);
    }
    /// Milliseconds of the tick counter the waits count on, modulo 2^32: a wait that spans
    /// several Delays is measured on it, never by counting its turns.
    virtual std::uint32_t TickCount() = 0;
};

/// Ends a command that waits while the window is closing, or that the user stopped: the command
/// goes no further.
class WaitCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "The wait was cancelled"; }
};

/// Nanoseconds of the monotonic clock (the steady clock), from an instant fixed at system start.
std::int64_t monotonicNs();

/// Milliseconds of the monotonic clock, modulo 2^32.
std::uint32_t tickCount();

/// The instant, in monotonicNs(), at which a wait of ms milliseconds that has waited elapsedMs
/// of them is due: the start of the tick it waits for, not a whole tick late.
std::int64_t dueInstantNs(std::uint32_t ms, std::uint32_t elapsedMs);

/// Where a wait reads the tick counter; tests hand in a shifted one.
using TickSource = std::function<std::uint32_t()>;

/// Runs n x n passes of an empty countdown that the optimiser must keep.
void busyPause(std::uint32_t n);

/// How long busyPause(n) takes on this machine: measured once per process for each n, at its
/// first use.
std::int64_t busyPauseNs(std::uint32_t n);

/// Waits busyPauseNs(n) from now, or a little longer, sleeping: no core is kept busy.
void sleepingPause(std::uint32_t n);

/// Waits until busyPauseNs(n) after sinceNs (0: from now), or a little longer, sleeping; does
/// not sleep at all when that instant has already passed.
void sleepingPauseSince(std::uint32_t n, std::int64_t sinceNs);

class WakeAlarm; // Clock.h

/// The waits of the running program: Delay processes Qt events and, between passes, sleeps
/// until the next event or its deadline instead of spinning.
class EventLoopWaits : public Waits {
public:
    explicit EventLoopWaits(TickSource tick = tickCount);
    ~EventLoopWaits() override;
    EventLoopWaits(const EventLoopWaits&) = delete;
    EventLoopWaits& operator=(const EventLoopWaits&) = delete;

    void Delay(std::uint32_t ms) override;
    void uDelay(std::uint32_t n) override { sleepingPause(n); }
    void uDelayAfterWrite(std::uint32_t n, std::int64_t previousWriteNs) override {
        sleepingPauseSince(n, previousWriteNs);
    }
    std::uint32_t TickCount() override { return tick_(); }

    /// Makes every running and future Delay throw WaitCancelled after its next event pass.
    void cancel() { cancelled_ = true; }
    /// Makes the running Delay, and every one after it until resume(), throw WaitCancelled
    /// after its next event pass: the user stopped the command that waits, and the program
    /// goes on.
    void interrupt() { interrupted_ = true; }
    void resume() { interrupted_ = false; }

private:
    TickSource tick_;
    bool cancelled_ = false;
    bool interrupted_ = false;
    /// Made on the first wait that has to sleep, then kept: making one costs more than a pass.
    std::unique_ptr<WakeAlarm> alarm_;
};

} // namespace waits
