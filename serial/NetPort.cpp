#include "serial/NetPort.h"

#include "serial/ComError.h"
#include "text/Translate.h"

#include <cerrno>
#include <utility>

namespace serial {

namespace {

using Clock = std::chrono::steady_clock;

/// The server's text as one short line of printable characters.
std::string printableLine(std::string_view text) {
    constexpr std::size_t kMaxChars = 80;
    std::string line;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            if (!line.empty()) {
                break;
            }
        } else if (line.size() < kMaxChars) {
            line.push_back(c >= 0x20 && c < 0x7F ? c : '?');
        }
    }
    return line;
}

} // namespace

NetPort::NetPort(const std::string& deviceName, const LineSettings& line)
    : deviceName_(deviceName), address_(parseNetAddress(deviceName)), line_(line),
      socket_(deviceName, address_) {}

void NetPort::SetActive(bool active) {
    if (active && !Active()) {
        open();
    } else if (!active && Active()) {
        socket_.close();
        session_.reset();
        pending_.clear();
    }
}

void NetPort::open() {
    socket_.connect(kConnectTimeout);
    pending_.clear();
    try {
        if (address_.protocol == NetProtocol::Raw) {
            watchForTurningAway();
            return;
        }
        session_.emplace(line_);
        sendGreeting();
        settleSession();
    } catch (...) {
        socket_.close();
        session_.reset();
        throw;
    }
}

// A server that turns us away resets the connection when our bytes reach it after its close,
// and its reason may be lost with the reset: either way the connection has ended at the open.
std::string NetPort::receiveWhileOpening(bool& peerClosed) {
    try {
        return socket_.receive(peerClosed);
    } catch (const EComError& error) {
        if (error.ErrorCode != ECONNRESET && error.ErrorCode != EPIPE) {
            throw;
        }
        peerClosed = true;
        return {};
    }
}

// A server that turns us away may have closed before the greeting goes out; its reason is then
// waiting to be read.
void NetPort::sendGreeting() {
    const std::string greeting = session_->greeting();
    try {
        sendWire(greeting, greeting.size());
    } catch (const EComError& error) {
        if (error.ErrorCode != EPIPE && error.ErrorCode != ECONNRESET) {
            throw;
        }
        bool peerClosed = false;
        closedByServer(PortOperation::Open,
                       session_->received(receiveWhileOpening(peerClosed)).data);
    }
}

// What arrives in the first moments is stale, as what waits in a local port's queues is on open,
// unless the server ends the connection with it: then it is the server's reason.
void NetPort::watchForTurningAway() {
    const Clock::time_point deadline = Clock::now() + kTurnedAwayWindow;
    std::string received;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !socket_.waitReadable(left)) {
            return;
        }
        bool peerClosed = false;
        received += receiveWhileOpening(peerClosed);
        if (peerClosed) {
            closedByServer(PortOperation::Open, received);
        }
    }
}

// What the device sent before the server purged its buffers is stale, as a local port's queues
// are on open; what came after the purge answer is kept for the first read.
void NetPort::settleSession() {
    const Clock::time_point deadline = Clock::now() + kSettleTimeout;
    std::string received;
    while (!session_->settled()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !socket_.waitReadable(left)) {
            return;
        }
        bool peerClosed = false;
        Rfc2217Session::Step step = session_->received(receiveWhileOpening(peerClosed));
        received += step.data;
        if (peerClosed) {
            closedByServer(PortOperation::Open, received);
        }
        if (!step.reply.empty()) {
            sendWire(step.reply, step.reply.size());
        }
        if (session_->settled()) {
            pending_ = step.data.substr(step.staleBytes);
        }
    }
}

void NetPort::requireOpen(PortOperation operation) const {
    if (!Active()) {
        throw EComError(text::translate("SerialPort", kClosedPort), 0, deviceName_, operation);
    }
}

void NetPort::closedByServer(PortOperation operation, std::string_view serverText) {
    socket_.close();
    session_.reset();
    const std::string said = printableLine(serverText);
    throw EComError(socket_.endpoint() + ": the server closed the connection" +
                        (said.empty() ? "" : " (\"" + said + "\")"),
                    ECONNRESET, deviceName_, operation);
}

void NetPort::WriteByte(std::uint8_t value) {
    const char byte = static_cast<char>(value);
    WriteAnsiString(std::string_view(&byte, 1));
}

void NetPort::WriteAnsiString(std::string_view bytes) {
    requireOpen(PortOperation::Write);
    if (bytes.empty()) {
        return;
    }
    if (session_) {
        sendWire(Rfc2217Session::outgoing(bytes), bytes.size());
    } else {
        sendWire(bytes, bytes.size());
    }
}

// One send, as a local port makes one write: a full send queue is the caller's error to see.
void NetPort::sendWire(std::string_view wire, std::size_t dataBytes) {
    const std::size_t taken = socket_.send(wire);
    if (taken != wire.size()) {
        throw EComError(socket_.endpoint() + ": write sent " + std::to_string(taken) +
                            " instead of " + std::to_string(wire.size()) + " bytes (" +
                            std::to_string(dataBytes) + " of data)",
                        0, deviceName_, PortOperation::Write);
    }
}

std::string NetPort::ReadAnsiString() {
    requireOpen(PortOperation::Read);
    if (!pending_.empty()) {
        return std::exchange(pending_, {});
    }
    return receiveData();
}

std::string NetPort::receiveData() {
    bool peerClosed = false;
    std::string bytes = socket_.receive(peerClosed);
    if (session_ && !bytes.empty()) {
        Rfc2217Session::Step step = session_->received(bytes);
        if (!step.reply.empty() && !peerClosed) {
            sendWire(step.reply, step.reply.size());
        }
        bytes = std::move(step.data);
    }
    // What came before the end is handed over first; the next read, finding the end again,
    // reports it.
    if (peerClosed && bytes.empty()) {
        closedByServer(PortOperation::Read);
    }
    return bytes;
}

} // namespace serial
