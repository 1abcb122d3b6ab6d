#pragma once

// A wake-up that a signal handler may raise, the sleeps that end on it, and the hooks that turn
// the system's signals or console interrupts into one. Per system: WakePosix.cpp, WakeWin.cpp.

#include <atomic>
#include <cstdint>

namespace sys {

/// Wakes every wait that watches it: on POSIX a pipe, on Windows a manual-reset event. Once
/// raised it stays raised, for every thread's waits, until cleared.
class Wake {
public:
    Wake();
    ~Wake();
    Wake(const Wake&) = delete;
    Wake& operator=(const Wake&) = delete;

    /// Async-signal-safe: an atomic store and one write to the pipe (a full pipe already holds
    /// a wake-up), or setting the event.
    void raise() noexcept;
    bool raised() const noexcept { return raised_.load(std::memory_order_relaxed); }
    /// Takes the wake-ups raised so far back, for a wake raised again and again.
    void clear() noexcept;
    /// What a wait on other things watches as well: on POSIX a descriptor that becomes readable
    /// once raised and stays so until cleared, on Windows the event; -1 (POSIX) or 0 (Windows)
    /// when the system gave none, and then only raised() tells.
    std::intptr_t waitable() const { return waitable_; }

private:
    std::atomic<bool> raised_{false};
    std::intptr_t waitable_;
    std::intptr_t raiser_; ///< POSIX: the pipe's end that raise() writes to
};

/// Sleeps until instantNs of the steady clock (std::chrono::steady_clock, in nanoseconds since
/// its epoch), to well under a millisecond, or until wake is raised if that comes first (a null
/// wake: until the instant alone).
void sleepUntil(std::int64_t instantNs, const Wake* wake = nullptr);

/// How a wait for something readable or a wake ended.
enum class WaitEnd { Readable, Woken, TimedOut };

/// Waits up to timeoutMs (-1: no limit) until readable (a descriptor on POSIX, a handle on
/// Windows; -1 for none) can be read or wake is raised. Woken also stands for an interrupted
/// wait: the caller looks at wake.raised() and waits again.
WaitEnd waitForReadableOrWake(std::intptr_t readable, const Wake& wake, int timeoutMs);

/// Lets writes to a reader that has gone fail with EPIPE instead of ending the program (POSIX;
/// Windows reports such writes as failures anyway).
void ignoreBrokenPipes();

/// While it lives, Ctrl-C (SIGINT), SIGTERM and SIGHUP (a closed terminal or SSH session; on
/// Windows Ctrl-C, Ctrl-Break, a closed console, a logoff or a shutdown) raise a wake instead of
/// ending the program, so that every upload ends at its next wait, closes its port and reports.
/// The earlier handlers come back when it is destroyed.
class StopOnSignals {
public:
    explicit StopOnSignals(Wake& stop);
    /// In two steps: the first signal raises first, every later one then.
    StopOnSignals(Wake& first, Wake& then);
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;
};

} // namespace sys
