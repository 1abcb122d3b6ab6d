#pragma once

#include "firmware/Displays.h"
#include "serial/Port.h"
#include "sim/Doser.h"
#include "waits/Waits.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// A device on a virtual clock, standing in for both the serial port and the waits: Delay moves
/// the clock without sleeping, uDelay costs no time, every byte written is recorded with its
/// time, and a script answers each write with bytes that become readable at a chosen time.
class ScriptedDevice : public serial::Port, public waits::Waits {
public:
    /// Runs after every write with the bytes written; may call send() to answer.
    using Script = std::function<void(ScriptedDevice& device, std::string_view chunk)>;

    /// One byte the port wrote, when, and the uDelay pause run since the write before (0: none).
    struct Written {
        std::int64_t atMs;
        std::uint8_t byte;
        std::uint32_t pauseBefore;
    };

    explicit ScriptedDevice(Script script = {}) : script_(std::move(script)) {}

    /// Makes bytes readable afterMs from now, behind everything that becomes readable earlier.
    void send(std::string_view bytes, std::int64_t afterMs = 0);
    /// The write that would record byte number index of the transcript throws EComError instead.
    void failWriteAtByte(std::size_t index) { failAtByte_ = index; }
    /// Makes the Delay that would pass virtual time atMs throw WaitCancelled.
    void cancelWaitsAt(std::int64_t atMs) { cancelAtMs_ = atMs; }
    /// Plays another upload holding the device: lockUpload then throws like SerialPort's.
    void holdUploadLockElsewhere() { lockHeldElsewhere_ = true; }
    /// Whether the program holds the upload lock now.
    bool uploadLocked() const { return uploadLocked_; }

    std::int64_t nowMs() const { return nowMs_; }
    const std::vector<Written>& transcript() const { return transcript_; }
    std::string writtenBytes() const;
    /// How many port and wait operations the program has called.
    int operations() const { return operations_; }
    /// How often the program asked for low latency.
    int lowLatencyRequests() const { return lowLatencyRequests_; }

    bool Active() const override;
    void SetActive(bool active) override;
    const std::string& DeviceName() const override {
        ++operations_;
        return deviceName_;
    }
    void WriteByte(std::uint8_t value) override;
    void WriteAnsiString(std::string_view bytes) override;
    std::string ReadAnsiString() override;
    /// Moves the clock to the first byte's arrival, or by timeoutMs when none arrives sooner.
    std::string readWithin(std::uint32_t timeoutMs) override;
    bool requestLowLatency() override {
        ++lowLatencyRequests_;
        return true;
    }
    void lockUpload() override;
    void unlockUpload() noexcept override;

    void Delay(std::uint32_t ms) override;
    void uDelay(std::uint32_t n) override;
    std::uint32_t TickCount() override { return static_cast<std::uint32_t>(nowMs_); }

private:
    struct Pending {
        std::int64_t readyAtMs;
        char byte;
    };

    void write(std::string_view bytes);
    void refuseWhenClosed() const;

    Script script_;
    std::string deviceName_ = "/dev/cu.scripted";
    bool active_ = false;
    bool uploadLocked_ = false;
    bool lockHeldElsewhere_ = false;
    std::int64_t nowMs_ = 0;
    std::uint32_t pause_ = 0;
    std::vector<Written> transcript_;
    std::vector<Pending> input_;
    std::size_t failAtByte_ = SIZE_MAX;
    std::int64_t cancelAtMs_ = INT64_MAX;
    mutable int operations_ = 0;
    int lowLatencyRequests_ = 0;
};

/// The Zelmaris Doser of the simulator (sim::Doser) as a script on the virtual clock, with a
/// few answers of its own that only tests need. The defaults make a healthy device.
struct Doser {
    sim::Faults faults;
    /// Replaces the firmware's answer to the reset command line.
    std::optional<std::string> resetAnswer;
    /// Replaces the boot loader's answer to a wake byte (the noise and the NAK).
    std::optional<std::string> wakeAnswer;
    /// Sent 150 ms after the answer to a wake byte, while the host polls for the NAK.
    std::string lateWakeAnswer;

    void operator()(ScriptedDevice& device, std::string_view chunk);

private:
    std::optional<sim::Doser> device_; // made from faults when the first bytes arrive
};

/// The status memo as lines; CR, LF and CR LF start a new line, text() joins with "\n".
/// log keeps every operation in order: "clear", "add <line>", "append <text>", "set <text>".
class MemoLines : public firmware::StatusDisplay {
public:
    void clear() override {
        lines.clear();
        log.push_back("clear");
    }
    void addLine(const std::string& line) override;
    void append(const std::string& text) override;
    void setText(const std::string& text) override;
    std::string text() const override;

    std::vector<std::string> lines;
    std::vector<std::string> log;
};

/// The progress bar, recording every value set.
class ProgressRecord : public firmware::ProgressDisplay {
public:
    void setMinimum(int value) override {
        minimum = value;
        ++rangeSettings;
    }
    void setMaximum(int value) override {
        maximum = value;
        ++rangeSettings;
    }
    void setValue(int value) override { values.push_back(value); }

    int minimum = -1;
    int maximum = -1;
    int rangeSettings = 0;
    std::vector<int> values;
};
