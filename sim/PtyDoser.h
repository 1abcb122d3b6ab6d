#pragma once

#include "sim/Doser.h"
#include "sim/PseudoTerminal.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

/// How a PtyDoser plays its device.
struct Options {
    Faults faults;
    /// Paces the bytes in both directions like an 8N1 line at this rate (10 bits a byte);
    /// 0 delivers and answers at once.
    int baud = 0;
    /// How the device waits for the host's bytes; see PseudoTerminal::Listening.
    PseudoTerminal::Listening listening = PseudoTerminal::Listening::Sleeping;
    /// Called on the terminal's thread for every event, in order; the device itself keeps only
    /// their counts.
    std::function<void(const Event&)> onEvent;
    /// Called on the terminal's thread with the data of each upload that ended with EOT.
    std::function<void(const std::string& data)> onUpload;
};

/// What a PtyDoser keeps of its history, so that a flood from the host cannot fill the memory.
inline constexpr std::size_t kKeptReceivedBytes = 1 << 20;
inline constexpr std::size_t kKeptUploads = 4;
/// How many bytes may wait for their time on a paced line before the device stops reading: the
/// host's writes then wait as on a real line.
inline constexpr std::size_t kArrivingLimit = 4096;

/// A Doser on a pseudo-terminal, in real time, from its construction until its destruction:
/// a serial port opens path() and talks to it like to the device on a USB-serial adapter.
/// Every accessor may be called from any thread while the device runs.
class PtyDoser : private PseudoTerminal::Peer {
public:
    explicit PtyDoser(Options options = {});
    /// A device with these faults that answers at once.
    explicit PtyDoser(Faults faults);
    ~PtyDoser() override;
    PtyDoser(const PtyDoser&) = delete;
    PtyDoser& operator=(const PtyDoser&) = delete;

    /// The device node to open.
    const std::string& path() const { return terminal_.path(); }

    /// The bytes the host wrote, in order, as they came out of the pseudo-terminal: all of them,
    /// or the last kKeptReceivedBytes once more came.
    std::string received() const;
    /// The data of the uploads that ended with EOT, filler included, in order: all of them, or
    /// the last kKeptUploads once more ended. Whoever wants each one takes it in onUpload.
    std::vector<std::string> uploads() const;
    /// Whether the cable has been pulled (--unplug-after-block).
    bool unplugged() const;

    /// Waits until an event of kind has happened since the start (an earlier one counts), at
    /// most timeout; returns whether it did.
    bool waitForEvent(EventKind kind, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    /// Waits until received() satisfies done, at most timeout; returns whether it did.
    bool waitForReceived(const std::function<bool(const std::string&)>& done,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    /// A byte on its way: it is through the line at `at`.
    struct Transit {
        Clock::time_point at;
        char byte;
    };
    /// A byte the device sends from `due` on; hangUp marks the pulled cable instead.
    struct Departure {
        Clock::time_point due;
        char byte;
        bool hangUp;
    };

    void heard(std::string_view bytes, Clock::time_point now) override;
    bool wantsBytes() const override;
    Clock::time_point nextDue() const override;
    void due(Clock::time_point now) override;

    /// Hands the device what has arrived by now and sends what is through the line by now.
    void advance(Clock::time_point now);
    void deliverArrived(Clock::time_point now);
    void takeOutputs();
    void sendDeparted(Clock::time_point now);
    /// When the next departing byte is through the line.
    Clock::time_point throughAt(const Departure& next) const;
    /// Records what the accessors report: the count of each kind of event, the last uploads.
    void keep(const std::vector<Event>& events, const std::vector<std::string>& finishedUploads);
    void report(const std::vector<Event>& events, const std::vector<std::string>& finishedUploads);

    Time deviceTime(Clock::time_point at) const;
    Clock::time_point wallTime(Time at) const;

    Options options_;
    Clock::duration byteTime_;
    Clock::time_point switchedOn_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Doser doser_;                                  // guarded by mutex_
    std::string received_;                         // guarded by mutex_
    std::map<EventKind, std::size_t> eventCounts_; // guarded by mutex_
    std::deque<std::string> uploads_;              // guarded by mutex_
    bool unplugged_ = false;                       // guarded by mutex_
    std::deque<Transit> arriving_;                 // the terminal thread's own
    std::deque<Departure> leaving_;                // the terminal thread's own, in due order
    Clock::time_point inboundFree_;                // when the line from the host is free again
    Clock::time_point outboundFree_;               // when the line to the host is free again
    PseudoTerminal terminal_;                      // last: its thread stops before the rest goes
};

} // namespace sim
