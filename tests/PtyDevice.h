#pragma once

#include "sim/PseudoTerminal.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

/// A device at the other end of a pseudo-terminal, for exchanges that are no Doser's. The port
/// under test opens path() like any serial device node; this side records everything the port
/// writes (the transcript) and answers through a script that runs on the device's own thread.
class PtyDevice : private sim::PseudoTerminal::Peer {
public:
    /// Runs on the device thread for every chunk the port wrote; may call send() to answer,
    /// and may sleep to play a slow device.
    using Script = std::function<void(PtyDevice& device, std::string_view chunk)>;

    PtyDevice();
    ~PtyDevice() override;
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    /// The slave's path, raw already, for the port to open.
    const std::string& path() const { return terminal_.path(); }

    /// Replaces the script; an empty one keeps the device silent.
    void setScript(Script script);
    /// Sends bytes to the port, as the device.
    void send(std::string_view bytes) { terminal_.send(bytes); }
    /// Closes the device's side, as an unplugged adapter would; the port then sees EIO, and
    /// whatever is sent to the device from then on goes nowhere.
    void unplug() { terminal_.hangUp(); }

    /// Everything the port has written so far.
    std::string transcript() const;
    /// Waits until the transcript satisfies done, at most timeout; returns whether it did.
    bool waitFor(const std::function<bool(const std::string&)>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5));
    /// Waits until the transcript holds at least count bytes.
    bool waitForBytes(std::size_t count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    void heard(std::string_view chunk, sim::Clock::time_point now) override;

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::string transcript_;
    Script script_;
    sim::PseudoTerminal terminal_;
};
