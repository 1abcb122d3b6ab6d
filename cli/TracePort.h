#pragma once

#include "cli/OutputQueue.h"
#include "serial/Port.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {


/// The trace file of a run, shared by every device: one line per burst with the milliseconds
/// since the run began, the device, the direction (TX to the device, RX from it), the count of
/// bytes and the first of them in hex and as printable text (other bytes as '.'), and a line for
/// each open and close. A thread
/// of its own writes the lines, so a slow trace file never delays a byte on the wire; none is
/// left out.
class TraceLog {
public:
    /// Creates or empties the file at path. Throws std::runtime_error naming the file when it
    /// cannot be created, or when it would overwrite something other than a trace: a file that
    /// is not a regular one (a device, a FIFO) or one of filesInUse (the image, the ports, the
    /// settings file, the record log); a file it created for that is removed again.
    TraceLog(const std::string& path, const std::vector<std::string>& filesInUse);
    ~TraceLog();
    TraceLog(const TraceLog&) = delete;
    TraceLog& operator=(const TraceLog&) = delete;

    void bytes(const std::string& device, std::int64_t atNs, const char* direction,
               std::string_view data);
    void event(const std::string& device, std::int64_t atNs, const std::string& what);
    /// Closes the file; returns the reason when anything could not be written, else empty.
    std::string close();

private:
    void line(const std::string& device, std::int64_t atNs, const std::string& text);

    std::string path_;
    int fd_;
    std::int64_t startNs_;
    std::optional<OutputQueue> queue_;
};

/// A port that records in the trace everything passing through it, so the upload runs unchanged
/// on it. The paced data bytes of a block are written one by one; writes that follow each other
/// within a few milliseconds, with nothing received between, form one burst.
class TracingPort : public serial::Port {
public:
    TracingPort(serial::Port& port, TraceLog& log) : port_(port), log_(log) {}
    ~TracingPort() override;
    TracingPort(const TracingPort&) = delete;
    TracingPort& operator=(const TracingPort&) = delete;

    bool Active() const override { return port_.Active(); }
    void SetActive(bool active) override;
    const std::string& DeviceName() const override { return port_.DeviceName(); }
    void WriteByte(std::uint8_t value) override;
    void WriteAnsiString(std::string_view bytes) override;
    std::string ReadAnsiString() override;
    std::string readWithin(std::uint32_t timeoutMs) override;
    bool requestLowLatency() override { return port_.requestLowLatency(); }
    void renewIfEnded() override;
    std::uint32_t deliveryWaitMs() const override { return port_.deliveryWaitMs(); }
    void confirmDelivery() override;
    bool lineSettingsApplied() const override { return port_.lineSettingsApplied(); }
    /// A refused lock is recorded like any other failure; taking and releasing it are not.
    void lockUpload() override;
    void unlockUpload() noexcept override { port_.unlockUpload(); }

private:
    /// Runs operation; a failure is recorded in the trace before it goes on to the caller.
    template <typename Operation> auto recordingFailure(const char* what, Operation operation);
    void written(std::string_view bytes, std::int64_t atNs);
    void flushBurst();
    /// Records what a read returned, if anything, and hands it on.
    std::string received(std::string bytes);

    serial::Port& port_;
    TraceLog& log_;
    std::string burst_;
    std::int64_t burstStartNs_ = 0;
    std::int64_t lastWriteNs_ = 0;
};

} // namespace cli
