/*
 * Passes port operations on to a wrapped port and records them as timed lines in a trace file that
 * several ports may share. TracingPort gathers successive writes in burst_ and hands them to the
 * log as one TX line when a pause, received data, another operation or its destruction ends the
 * burst. That flush comes before the port's next line, which keeps its lines in the order of the
 * wire. The log and the wrapped port must outlive the TracingPort, whose destructor still uses
 * both.
 */
#include "cli/TracePort.h"

#include "system/Files.h"
#include "waits/Waits.h"

#include <cstdio>
#include <limits>
#include <stdexcept>

namespace cli {

namespace {

/// Writes closer together than this belong to one burst: the data bytes of a block are paced
/// well under it, the waits between the parts of the exchange well over it.
constexpr std::int64_t kBurstGapNs = 5'000'000;

/// A burst's line shows this many of its bytes at most: a flooding server must not turn the
/// trace into one endless line, and the count says how many there were.
constexpr std::size_t kExcerptBytes = 256;

// The two bytes 'A' and newline become "41 0a  |A.|". Of 300 bytes the first 256 are shown, with "
// ...44 more" after the hex.
std::string hexAndText(std::string_view data) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    std::string text;
    for (const char c : data.substr(0, kExcerptBytes)) {
        // Plain char may be signed: 0xF0 would then be negative, and its shift would index before
        // the digits.
        const auto byte = static_cast<unsigned char>(c);
        hex += hex.empty() ? "" : " ";
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
        text += byte >= 0x20 && byte < 0x7F ? c : '.';
    }
    const std::string more = data.size() > kExcerptBytes
                                 ? " ..." + std::to_string(data.size() - kExcerptBytes) + " more"
                                 : "";
    return hex + more + "  |" + text + "|";
}

/// Opens the trace file without emptying it, checks it, and only then empties it: nothing that
/// is not ours is truncated, and a FIFO or a terminal in its place cannot hold the open up.
int openTraceFile(const std::string& path, const std::vector<std::string>& filesInUse) {
    if (sys::existsAsOtherThanFile(path)) {
        throw std::runtime_error("Cannot write the trace to \"" + path +
                                 "\". It exists and is not a regular file");
    }
    int openError = 0;
    bool created = false;
    const int fd = sys::openForWriting(path, false, openError, created);
    if (fd < 0) {
        throw std::runtime_error("Cannot create file \"" + path + "\". " +
                                 sys::fileErrorText(openError));
    }
    // An empty refusal lets the run go on. Check and emptying both use the open descriptor, so
    // they concern the same file even if the path changes meanwhile.
    std::string refusal = sys::refusalToWrite(fd, filesInUse);
    if (refusal.empty()) {
        if (const int emptyError = sys::emptyCheckedFile(fd); emptyError != 0) {
            refusal = sys::fileErrorText(emptyError);
        }
    }
    if (!refusal.empty()) {
        // No TraceLog owns the descriptor yet, so it must be closed before the throw.
        sys::closeFile(fd);
        if (created) {
            sys::removeFile(path); // a refused run leaves nothing behind
        }
        throw std::runtime_error("Cannot write the trace to \"" + path + "\". " + refusal);
    }
    return fd;
}

} // namespace

TraceLog::TraceLog(const std::string& path, const std::vector<std::string>& filesInUse)
    : path_(path), fd_(openTraceFile(path, filesInUse)), startNs_(waits::monotonicNs()) {
    queue_.emplace(fd_, std::numeric_limits<std::size_t>::max());
}

// The reason close() returns is lost here; a caller that wants to report it calls close() first,
// as upload does.
TraceLog::~TraceLog() {
    close();
}

void TraceLog::bytes(const std::string& device, std::int64_t atNs, const char* direction,
                     std::string_view data) {
    line(device, atNs,
         std::string(direction) + " " + std::to_string(data.size()) + "  " + hexAndText(data));
}

void TraceLog::event(const std::string& device, std::int64_t atNs, const std::string& what) {
    line(device, atNs, what);
}

// A line written 1,234,567 ns after the start shows 1.235. A burst bears the time of its first
// write but is queued when it ends, so lines of different devices may stand out of time order.
void TraceLog::line(const std::string& device, std::int64_t atNs, const std::string& text) {
    char ms[32];
    std::snprintf(ms, sizeof ms, "%12.3f", static_cast<double>(atNs - startNs_) / 1e6);
    queue_->put(std::string(ms) + "  " + device + "  " + text + "\n");
}

std::string TraceLog::close() {
    if (fd_ < 0) {
        return {};
    }
    // The queue still writes to fd_, so it has to finish before the descriptor is closed.
    queue_->finish();
    int failure = queue_->error();
    // The file is closed even after a failed write, but the earlier error is the one reported.
    if (const int closeError = sys::closeFile(fd_); closeError != 0 && failure == 0) {
        failure = closeError;
    }
    fd_ = -1;
    if (failure == 0) {
        return {};
    }
    return "Cannot write file \"" + path_ + "\". " + sys::fileErrorText(failure);
}

TracingPort::~TracingPort() {
    flushBurst();
}

template <typename Operation>
auto TracingPort::recordingFailure(const char* what, Operation operation) {
    try {
        return operation();
    } catch (const std::exception& error) {
        // Earlier writes come before the failure line. The bytes of a failed write are not among
        // them, since written() runs only after success.
        flushBurst();
        log_.event(DeviceName(), waits::monotonicNs(),
                   std::string(what) + " failed: " + error.what());
        throw;
    }
}

void TracingPort::SetActive(bool active) {
    flushBurst();
    const bool wasActive = port_.Active();
    recordingFailure(active ? "open" : "close", [&] { port_.SetActive(active); });
    if (wasActive != active) {
        log_.event(DeviceName(), waits::monotonicNs(), active ? "open" : "close");
    }
}

void TracingPort::WriteByte(std::uint8_t value) {
    // Taken before the write, which may block, so that the line tells when sending began.
    const std::int64_t atNs = waits::monotonicNs();
    recordingFailure("TX", [&] { port_.WriteByte(value); });
    const char byte = static_cast<char>(value);
    written(std::string_view(&byte, 1), atNs);
}

void TracingPort::WriteAnsiString(std::string_view bytes) {
    const std::int64_t atNs = waits::monotonicNs();
    recordingFailure("TX", [&] { port_.WriteAnsiString(bytes); });
    written(bytes, atNs);
}

void TracingPort::lockUpload() {
    flushBurst();
    recordingFailure("lock", [&] { port_.lockUpload(); });
}

std::string TracingPort::ReadAnsiString() {
    return received(recordingFailure("RX", [&] { return port_.ReadAnsiString(); }));
}

std::string TracingPort::readWithin(std::uint32_t timeoutMs) {
    return received(recordingFailure("RX", [&] { return port_.readWithin(timeoutMs); }));
}

std::string TracingPort::received(std::string bytes) {
    // An empty read leaves the burst open, so polling between paced bytes does not split it.
    if (!bytes.empty()) {
        flushBurst();
        log_.bytes(DeviceName(), waits::monotonicNs(), "RX", bytes);
    }
    return bytes;
}

void TracingPort::renewIfEnded() {
    flushBurst();
    recordingFailure("renew", [&] { port_.renewIfEnded(); });
}

void TracingPort::confirmDelivery() {
    flushBurst();
    recordingFailure("delivery", [&] { port_.confirmDelivery(); });
}

void TracingPort::written(std::string_view bytes, std::int64_t atNs) {
    // The gap counts from the last write, not from the burst's start: writes at 0, 3 and 6 ms
    // share a line, and one at 12 ms begins another.
    if (!burst_.empty() && atNs - lastWriteNs_ > kBurstGapNs) {
        flushBurst();
    }
    if (burst_.empty()) {
        burstStartNs_ = atNs;
    }
    burst_.append(bytes);
    lastWriteNs_ = atNs;
}

void TracingPort::flushBurst() {
    if (!burst_.empty()) {
        log_.bytes(DeviceName(), burstStartNs_, "TX", burst_);
        burst_.clear();
    }
}

} // namespace cli
