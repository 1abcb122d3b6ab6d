/*
 * Records what the port writes to a pseudo-terminal and lets a script answer. For each chunk
 * heard() extends the transcript under the mutex, wakes the waiting test and then runs the script.
 * The terminal starts once the other members exist and stops before they go.
 */
#include "PtyDevice.h"

PtyDevice::PtyDevice() {
    terminal_.start(*this);
}

PtyDevice::~PtyDevice() {
    terminal_.stop(); // before the transcript and the script go
}

void PtyDevice::setScript(Script script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
}

std::string PtyDevice::transcript() const {
    std::lock_guard lock(mutex_);
    return transcript_;
}

bool PtyDevice::waitFor(const std::function<bool(const std::string&)>& done,
                        std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The condition runs with the mutex held, so it must use its argument and not call
    // transcript().
    return arrived_.wait_for(lock, timeout, [&] { return done(transcript_); });
}

bool PtyDevice::waitForBytes(std::size_t count, std::chrono::milliseconds timeout) {
    return waitFor([count](const std::string& t) { return t.size() >= count; }, timeout);
}

void PtyDevice::heard(std::string_view chunk, sim::Clock::time_point) {
    Script script;
    {
        std::lock_guard lock(mutex_);
        transcript_.append(chunk);
        // Copied so that it runs without the lock; a script that called transcript() or
        // setScript() under it would deadlock.
        script = script_;
    }
    arrived_.notify_all();
    if (script) {
        script(*this, chunk);
    }
}
