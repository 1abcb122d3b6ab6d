#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

/// A device at the other end of a pseudo-terminal. The port under test opens path() like any
/// serial device node; this side records everything the port writes (the transcript) and
/// answers through a script that runs on the device's own thread.
class PtyDevice {
public:
    /// Runs on the device thread for every chunk the port wrote; may call send() to answer,
    /// and may sleep to play a slow device.
    using Script = std::function<void(PtyDevice& device, std::string_view chunk)>;

    PtyDevice();
    ~PtyDevice();
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    /// The slave's path, raw already, for the port to open.
    const std::string& path() const { return path_; }

    /// Replaces the script; an empty one keeps the device silent.
    void setScript(Script script);
    /// Sends bytes to the port, as the device.
    void send(std::string_view bytes);
    /// Closes the device's side, as an unplugged adapter would; the port then sees EIO, and
    /// whatever is sent to the device from then on goes nowhere.
    void unplug();

    /// Everything the port has written so far.
    std::string transcript() const;
    /// Waits until the transcript satisfies done, at most timeout; returns whether it did.
    bool waitFor(const std::function<bool(const std::string&)>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5));
    /// Waits until the transcript holds at least count bytes.
    bool waitForBytes(std::size_t count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    void run();
    void stopThread();

    std::atomic<int> master_ = -1; // -1 once unplugged; other devices may still send to it
    int slave_ = -1; // held open so the master sees no hang-up between the port's close and open
    int wake_ = -1;  // eventfd that ends the device thread
    std::string path_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::string transcript_;
    Script script_;
    std::thread thread_;
};
