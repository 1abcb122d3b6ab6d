#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace cli {

/// Text on its way to a file descriptor, written by a thread of its own. The threads that time
/// the wire only queue text: a reader that stalls (a terminal paused with Ctrl-S, a full pipe,
/// a trace file on a slow disk) holds up this writer and nothing else. When the descriptor
/// fails (a closed pipe, a full disk) the writer stops writing and keeps the first error.
class OutputQueue {
public:
    /// droppableLimitBytes: how much may wait before offer() leaves text out.
    OutputQueue(int fd, std::size_t droppableLimitBytes);
    ~OutputQueue();
    OutputQueue(const OutputQueue&) = delete;
    OutputQueue& operator=(const OutputQueue&) = delete;

    /// Queues text that must arrive: stages, outcomes, the trace. Never waits for the reader.
    void put(std::string_view text);
    /// Queues text that may be left out, such as a progress redraw; returns false, and counts
    /// it, when the reader lags so far that droppableLimitBytes are waiting already.
    bool offer(std::string_view text);
    /// Waits until everything queued is written or the descriptor has failed, then ends the
    /// writer; later text is not written. Safe to call more than once.
    void finish();

    std::size_t droppedCount() const;
    /// The errno of the first write that failed; 0 while every write succeeded.
    int error() const;

private:
    void writeLoop();
    void writeAll(const std::string& text);

    const int fd_;
    const std::size_t droppableLimitBytes_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::string pending_;
    bool finishing_ = false;
    std::size_t dropped_ = 0;
    int error_ = 0;
    std::thread writer_;
};

} // namespace cli
