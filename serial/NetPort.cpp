#include "serial/NetPort.h"

#include "serial/ComError.h"

#include <cerrno>
#include <utility>

namespace serial {

namespace {

using Clock = std::chrono::steady_clock;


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
    if (address_.protocol == NetProtocol::Raw) {
        return;
    }
    session_.emplace(line_);
    try {
        const std::string greeting = session_->greeting();
        sendWire(greeting, greeting.size());
        settleSession();
    } catch (...) {
        socket_.close();
        session_.reset();
        throw;
    }
}

// What the device sent before the server purged its buffers is stale, as a local port's queues
// are on open; what came after the purge answer is kept for the first read.
void NetPort::settleSession() {
    const Clock::time_point deadline = Clock::now() + kSettleTimeout;
    while (!session_->settled()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !socket_.waitReadable(left)) {
            return;
        }
        const bool wasSettled = session_->settled();
        bool peerClosed = false;
        Rfc2217Session::Step step = session_->received(socket_.receive(peerClosed));
        if (!step.reply.empty()) {
            sendWire(step.reply, step.reply.size());
        }
        if (!wasSettled && session_->settled()) {
            pending_ = step.data.substr(step.staleBytes);
        }
        if (peerClosed) {
            closedByServer(PortOperation::Open);
        }
    }
}

void NetPort::requireOpen(PortOperation operation) const {
    if (!Active()) {
        throw EComError(kClosedPort, 0, deviceName_, operation);
    }
}

void NetPort::closedByServer(PortOperation operation) {
    socket_.close();
    session_.reset();
    throw EComError(socket_.endpoint() + ": the server closed the connection", ECONNRESET,
                    deviceName_, operation);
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
