/*
 * Plays a serial port and its waits on a clock that only moves when the code under test waits, so
 * timing tests run without sleeping. A write is recorded with its virtual time and then handed to
 * the script, which answers through send(); the answer sits in a queue ordered by arrival time
 * until a read finds the clock has reached it. Doser is such a script, turning the simulator's
 * timed outputs into queued bytes. MemoLines keeps both the resulting lines and a log of the
 * calls.
 */
#include "ScriptedDevice.h"

#include "PlainMemo.h"
#include "serial/ComError.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>

void ScriptedDevice::send(std::string_view bytes, std::int64_t afterMs) {
    const std::int64_t readyAtMs = nowMs_ + afterMs;
    // Inserting before the first later byte keeps input_ sorted, which both reads rely on, and
    // leaves bytes due at the same time in the order they were sent.
    const auto later = std::find_if(input_.begin(), input_.end(),
                                    [&](const Pending& p) { return p.readyAtMs > readyAtMs; });
    std::vector<Pending> arriving;
    for (char byte : bytes) {
        arriving.push_back({readyAtMs, byte});
    }
    input_.insert(later, arriving.begin(), arriving.end());
}

std::string ScriptedDevice::writtenBytes() const {
    std::string bytes;
    for (const Written& w : transcript_) {
        bytes += static_cast<char>(w.byte);
    }
    return bytes;
}

bool ScriptedDevice::Active() const {
    ++operations_;
    return active_;
}

void ScriptedDevice::SetActive(bool active) {
    ++operations_;
    // Activating a port that is already open keeps its pending input.
    if (active && !active_) {
        input_.clear(); // every open starts with empty queues
    }
    if (!active) {
        uploadLocked_ = false; // closing the device ends the lock
    }
    active_ = active;
}

void ScriptedDevice::lockUpload() {
    ++operations_;
    refuseWhenClosed();
    if (lockHeldElsewhere_) {
        throw serial::EComError("Another ZelmFlash upload is using " + deviceName_, EWOULDBLOCK,
                                deviceName_, serial::PortOperation::Lock);
    }
    uploadLocked_ = true;
}

void ScriptedDevice::unlockUpload() noexcept {
    ++operations_;
    uploadLocked_ = false;
}

void ScriptedDevice::WriteByte(std::uint8_t value) {
    const char byte = static_cast<char>(value);
    write(std::string_view(&byte, 1));
}

void ScriptedDevice::WriteAnsiString(std::string_view bytes) {
    write(bytes);
}

std::string ScriptedDevice::ReadAnsiString() {
    ++operations_;
    refuseWhenClosed();
    // Since input_ is sorted, the readable bytes are exactly those before the first one still in
    // the future.
    const auto notYet = std::find_if(input_.begin(), input_.end(),
                                     [&](const Pending& p) { return p.readyAtMs > nowMs_; });
    std::string ready;
    for (auto it = input_.begin(); it != notYet; ++it) {
        ready += it->byte;
    }
    input_.erase(input_.begin(), notYet);
    return ready;
}

std::string ScriptedDevice::readWithin(std::uint32_t timeoutMs) {
    refuseWhenClosed();
    const std::int64_t deadlineMs = nowMs_ + timeoutMs;
    if (!input_.empty() && input_.front().readyAtMs <= deadlineMs) {
        // The front byte may have been due already; max keeps the clock from running backwards.
        nowMs_ = std::max(nowMs_, input_.front().readyAtMs);
    } else {
        nowMs_ = deadlineMs;
    }
    return ReadAnsiString();
}

void ScriptedDevice::Delay(std::uint32_t ms) {
    ++operations_;
    // Reaching the limit exactly also cancels: at 90 with the limit at 100, Delay(10) throws and
    // leaves the clock at 100.
    if (nowMs_ + ms >= cancelAtMs_) {
        nowMs_ = cancelAtMs_;
        throw waits::WaitCancelled();
    }
    nowMs_ += ms;
}

void ScriptedDevice::uDelay(std::uint32_t n) {
    ++operations_;
    pause_ += n;
}

void ScriptedDevice::write(std::string_view bytes) {
    ++operations_;
    refuseWhenClosed();
    // The whole chunk is refused before anything is recorded: with 128 bytes written and
    // failAtByte_ 130, a 3-byte write throws, while a 2-byte write passes.
    if (failAtByte_ < transcript_.size() + bytes.size()) {
        throw serial::EComError("Input/output error", EIO, deviceName_,
                                serial::PortOperation::Write);
    }
    for (char byte : bytes) {
        transcript_.push_back({nowMs_, static_cast<std::uint8_t>(byte), pause_});
        // Only the first byte of a chunk carries the accumulated pause.
        pause_ = 0;
    }
    if (script_) {
        script_(*this, bytes);
    }
}

void ScriptedDevice::refuseWhenClosed() const {
    if (!active_) {
        throw serial::EComError("Can't perform this operation on a closed port", 0);
    }
}

void Doser::operator()(ScriptedDevice& device, std::string_view chunk) {
    // Built on the first chunk, so later changes to faults have no effect.
    if (!device_) {
        device_.emplace(faults);
    }
    const auto toDevice = [](std::int64_t ms) { return sim::Time(ms * 1000); };
    device_->hear(chunk, toDevice(device.nowMs()));
    for (sim::Output& output : device_->takeOutputs()) {
        const auto afterMs =
            std::chrono::ceil<std::chrono::milliseconds>(output.due - toDevice(device.nowMs()))
                .count();
        switch (output.kind) {
        case sim::Output::Kind::ResetAnswer:
            device.send(resetAnswer.value_or(output.bytes), afterMs);
            break;
        case sim::Output::Kind::WakeAnswer:
            device.send(wakeAnswer.value_or(output.bytes), afterMs);
            device.send(lateWakeAnswer, afterMs + 150);
            break;
        case sim::Output::Kind::HangUp:
            // Propagates through write() to the code that was writing.
            throw std::logic_error("a port on a virtual clock has no cable to pull");
        default:
            device.send(output.bytes, afterMs);
        }
    }
}

void MemoLines::addLine(const std::string& line) {
    log.push_back("add " + line);
    for (std::string& part : splitMemoLines(line)) {
        lines.push_back(std::move(part));
    }
}

void MemoLines::append(const std::string& text) {
    log.push_back("append " + text);
    std::vector<std::string> parts = splitMemoLines(text);
    // back() below needs a line to extend.
    if (lines.empty()) {
        lines.emplace_back();
    }
    // The first part continues the last line and the rest follow as new ones: "a" with "b\nc"
    // appended gives "ab", "c".
    lines.back() += parts.front();
    lines.insert(lines.end(), parts.begin() + 1, parts.end());
}

void MemoLines::setText(const std::string& text) {
    log.push_back("set " + text);
    lines = splitMemoLines(text);
}

std::string MemoLines::text() const {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        joined += (i == 0 ? "" : "\n") + lines[i];
    }
    return joined;
}
