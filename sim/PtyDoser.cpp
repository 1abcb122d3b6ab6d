/*
 * Runs a Doser in real time behind a pseudo-terminal. Bytes the port writes enter through heard,
 * get the moment they are through the line and wait in arriving_. advance then hands the due ones
 * to doser_, queues its answers in leaving_ and sends those whose time has come, while nextDue
 * tells the terminal when to call again. The mutex covers what the accessors read; the two queues
 * and the line times stay on the terminal's thread and need no lock.
 */
#include "sim/PtyDoser.h"

#include <algorithm>

namespace sim {

namespace {

/// Ten bits a byte (start, 8 data, stop), rounded up so that the pace is never faster than
/// the line's; zero for no pacing.
Clock::duration byteTimeAt(int baud) {
    if (baud <= 0) {
        return Clock::duration::zero();
    }
    // Adding baud - 1 rounds the division up: 115200 baud gives 86806 ns, not 86805. The ceil
    // below rounds up again should the clock's tick be coarser.
    const std::chrono::nanoseconds tenBits{(10'000'000'000LL + baud - 1) / baud};
    return std::chrono::ceil<Clock::duration>(tenBits);
}

} // namespace

PtyDoser::PtyDoser(Options options)
    : options_(std::move(options)), byteTime_(byteTimeAt(options_.baud)), switchedOn_(Clock::now()),
      doser_(options_.faults), inboundFree_(switchedOn_), outboundFree_(switchedOn_) {
    // Started last, since the thread may call heard at once and needs every member in place.
    terminal_.start(*this, options_.listening);
}

PtyDoser::PtyDoser(Faults faults)
    : PtyDoser([&faults] {
          Options options;
          options.faults = std::move(faults);
          return options;
      }()) {}

PtyDoser::~PtyDoser() {
    // Stopped here, while the overrides and the members that the thread uses still exist.
    terminal_.stop();
}

std::string PtyDoser::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<std::string> PtyDoser::uploads() const {
    std::lock_guard lock(mutex_);
    return {uploads_.begin(), uploads_.end()};
}

bool PtyDoser::unplugged() const {
    std::lock_guard lock(mutex_);
    return unplugged_;
}

bool PtyDoser::waitForEvent(EventKind kind, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The condition is tested before the first wait, and counts are never removed, so an event
    // from before the call ends it at once.
    return changed_.wait_for(lock, timeout, [&] { return eventCounts_.contains(kind); });
}

bool PtyDoser::waitForReceived(const std::function<bool(const std::string&)>& done,
                               std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // done runs with mutex_ held, so it must not call received() or another accessor that locks
    // it.
    return changed_.wait_for(lock, timeout, [&] { return done(received_); });
}

void PtyDoser::heard(std::string_view bytes, Clock::time_point now) {
    {
        std::lock_guard lock(mutex_);
        received_.append(bytes);
        if (received_.size() > kKeptReceivedBytes) {
            received_.erase(0, received_.size() - kKeptReceivedBytes);
        }
    }
    changed_.notify_all();
    // Each byte is through the line one byte time after the line is free, and not before
    // the host wrote it.
    for (const char byte : bytes) {
        // With a byte time of 10 and the line free since 100, two bytes read at 130 are through at
        // 140 and 150; were the line busy until 145, at 155 and 165.
        inboundFree_ = std::max(inboundFree_, now) + byteTime_;
        arriving_.push_back({inboundFree_, byte});
    }
    advance(now);
}

bool PtyDoser::wantsBytes() const {
    // Not a hard bound: heard queues whatever it is given whole, so the queue can pass the limit
    // by one reading.
    return arriving_.size() < kArrivingLimit;
}

// Both queues are in time order, so their fronts are enough to find the earliest moment.
Clock::time_point PtyDoser::nextDue() const {
    Clock::time_point next = Clock::time_point::max();
    if (!arriving_.empty()) {
        next = arriving_.front().at;
    }
    if (!leaving_.empty()) {
        next = std::min(next, throughAt(leaving_.front()));
    }
    return next;
}

void PtyDoser::due(Clock::time_point now) {
    advance(now);
}

void PtyDoser::advance(Clock::time_point now) {
    // Events and uploads are taken out under the lock but reported after it, so the callbacks may
    // use the accessors.
    std::vector<Event> events;
    std::vector<std::string> finishedUploads;
    {
        std::lock_guard lock(mutex_);
        deliverArrived(now);
        takeOutputs();
        events = doser_.takeEvents();
        finishedUploads = doser_.takeUploads();
        keep(events, finishedUploads);
    }
    changed_.notify_all();
    sendDeparted(now);
    report(events, finishedUploads);
}

void PtyDoser::deliverArrived(Clock::time_point now) {
    while (!arriving_.empty() && arriving_.front().at <= now) {
        // The device is told when the byte arrived, not when the thread woke, so a late wake-up
        // does not shift its timing.
        doser_.hear(std::string_view(&arriving_.front().byte, 1), deviceTime(arriving_.front().at));
        arriving_.pop_front();
    }
}

void PtyDoser::takeOutputs() {
    for (const Output& output : doser_.takeOutputs()) {
        const Clock::time_point due = wallTime(output.due);
        // Keeps leaving_ in due order: a late block answer may be decided before an
        // earlier one is sent.
        auto place =
            std::upper_bound(leaving_.begin(), leaving_.end(), due,
                             [](Clock::time_point t, const Departure& d) { return t < d.due; });
        if (output.kind == Output::Kind::HangUp) {
            leaving_.insert(place, Departure{due, 0, true});
            continue;
        }
        for (const char byte : output.bytes) {
            // Inserting invalidates deque iterators; the renewed one points behind the new byte,
            // so the output's bytes stay in sequence.
            place = std::next(leaving_.insert(place, Departure{due, byte, false}));
        }
    }
}

void PtyDoser::sendDeparted(Clock::time_point now) {
    std::string burst;
    while (!leaving_.empty() && throughAt(leaving_.front()) <= now) {
        const Departure next = leaving_.front();
        leaving_.pop_front();
        if (next.hangUp) {
            // Bytes that were through before the cable was pulled still go out first; those queued
            // behind it are dropped.
            terminal_.send(burst);
            burst.clear();
            terminal_.hangUp();
            leaving_.clear();
            {
                std::lock_guard lock(mutex_);
                unplugged_ = true;
            }
            changed_.notify_all();
            break;
        }
        // Moves the line's free time on, so the loop's next test already counts this byte.
        outboundFree_ = throughAt(next);
        burst += next.byte;
    }
    terminal_.send(burst);
}

Clock::time_point PtyDoser::throughAt(const Departure& next) const {
    // Pulling the cable takes no line time: with the line free at 100 and due at 95, it happens at
    // 100, a byte only one byte time later.
    if (next.hangUp) {
        return std::max(next.due, outboundFree_);
    }
    return std::max(next.due, outboundFree_) + byteTime_;
}

void PtyDoser::keep(const std::vector<Event>& events,
                    const std::vector<std::string>& finishedUploads) {
    for (const Event& event : events) {
        ++eventCounts_[event.kind];
    }
    for (const std::string& data : finishedUploads) {
        uploads_.push_back(data);
        if (uploads_.size() > kKeptUploads) {
            uploads_.pop_front();
        }
    }
}

void PtyDoser::report(const std::vector<Event>& events,
                      const std::vector<std::string>& finishedUploads) {
    if (options_.onEvent) {
        for (const Event& event : events) {
            options_.onEvent(event);
        }
    }
    if (options_.onUpload) {
        for (const std::string& data : finishedUploads) {
            options_.onUpload(data);
        }
    }
}

// The device's clock starts at zero at switchedOn_; wallTime converts back.
Time PtyDoser::deviceTime(Clock::time_point at) const {
    return std::chrono::duration_cast<Time>(at - switchedOn_);
}

Clock::time_point PtyDoser::wallTime(Time at) const {
    return switchedOn_ + std::chrono::duration_cast<Clock::duration>(at);
}

} // namespace sim
