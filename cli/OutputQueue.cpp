/*
 * Callers append text to one shared buffer under the mutex, and the writer thread takes the whole
 * buffer and writes it with the lock released. finish() sets a flag that turns later text away,
 * and joins the writer once the buffer is empty.
 */
#include "cli/OutputQueue.h"

#include "system/Files.h"

#include <cerrno>

namespace cli {

// The thread starts here and uses the other members at once, so writer_ has to stay the last one
// declared.
OutputQueue::OutputQueue(int fd, std::size_t droppableLimitBytes)
    : fd_(fd), droppableLimitBytes_(droppableLimitBytes), writer_([this] { writeLoop(); }) {}

OutputQueue::~OutputQueue() {
    finish();
}

void OutputQueue::put(std::string_view text) {
    {
        std::lock_guard lock(mutex_);
        if (finishing_) {
            return;
        }
        pending_.append(text);
    }
    wake_.notify_one();
}

bool OutputQueue::offer(std::string_view text) {
    {
        std::lock_guard lock(mutex_);
        if (finishing_) {
            return false;
        }
        // Tested before adding, so one text may pass the limit; text from put() counts towards it
        // too.
        if (pending_.size() >= droppableLimitBytes_) {
            ++dropped_;
            return false;
        }
        pending_.append(text);
    }
    wake_.notify_one();
    return true;
}

void OutputQueue::finish() {
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    wake_.notify_one();
    if (writer_.joinable()) {
        writer_.join();
    }
}

std::size_t OutputQueue::droppedCount() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

int OutputQueue::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void OutputQueue::writeLoop() {
    std::string writing;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !pending_.empty() || finishing_; });
            if (pending_.empty()) {
                return; // finishing, and all is written
            }
            // Swapping leaves pending_ empty for the callers while the slow write runs.
            writing.swap(pending_);
        }
        writeAll(writing);
        writing.clear();
    }
}

void OutputQueue::writeAll(const std::string& text) {
    if (error() != 0) {
        return; // the output is gone; the rest is dropped quietly, its loss reported once
    }
    if (const int failure = sys::writeAll(fd_, text); failure != 0) {
        std::lock_guard lock(mutex_);
        error_ = failure;
    }
}

} // namespace cli
