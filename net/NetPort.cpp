#include "net/NetPort.h"

#include "net/SocketCalls.h"
#include "net/Telnet.h"
#include "serial/ComError.h"
#include "system/SystemText.h"
#include "text/Translate.h"

#include <algorithm>
#include <utility>

namespace net {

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

/// Appends what fits below limit: what a flooding server sends beyond it is dropped.
void appendBounded(std::string& kept, std::string_view more, std::size_t limit) {
    if (kept.size() < limit) {
        kept.append(more.substr(0, limit - kept.size()));
    }
}

/// Whether the bytes open with a Telnet command: a Telnet server's first words to a client.
bool opensWithTelnetCommand(std::string_view bytes) {
    if (bytes.size() < 2 || static_cast<std::uint8_t>(bytes[0]) != telnet::kIac) {
        return false;
    }
    const auto verb = static_cast<std::uint8_t>(bytes[1]);
    return verb == telnet::kSb || (verb >= telnet::kWill && verb <= telnet::kDont);
}

bool endsTheConnection(const serial::EComError& error) {
    return sys::errorKind(error.ErrorCode) == sys::ErrorKind::ConnectionEnded;
}

/// The words a server may send as it turns a client away; more is the flood of a broken one.
constexpr std::size_t kServerWordsBytes = 512;

} // namespace

NetPort::NetPort(const std::string& deviceName, const serial::LineSettings& line)
    : deviceName_(deviceName), address_(parseNetAddress(deviceName)), line_(line),
      socket_(deviceName, address_) {}

void NetPort::SetActive(bool active) {
    if (active && !Active()) {
        open();
    } else if (!active && Active()) {
        shut();
    }
}

void NetPort::shut() noexcept {
    socket_.close();
    session_.reset();
    pending_.clear();
}

void NetPort::open() {
    socket_.connect(kConnectTimeout);
    roundTrip_ = socket_.roundTrip();
    pending_.clear();
    heardFromDevice_ = false;
    openedAt_ = Clock::now();
    lineSettingsApplied_ = true;
    try {
        if (address_.protocol == NetProtocol::Raw) {
            watchOpening();
            return;
        }
        session_.emplace(line_);
        settleSession();
        lineSettingsApplied_ = session_->comPortAgreed();
    } catch (...) {
        shut();
        throw;
    }
}

std::chrono::milliseconds NetPort::roundTrips(std::chrono::milliseconds least) const {
    return least + 2 * roundTrip_;
}

// A server that turns us away resets the connection when our bytes reach it after its close;
// either way the connection has ended at the open.
std::string NetPort::receiveWhileOpening(bool& peerClosed) {
    try {
        return socket_.receive(peerClosed);
    } catch (const serial::EComError& error) {
        if (!endsTheConnection(error)) {
            throw;
        }
        peerClosed = true;
        return {};
    }
}

// A server that turns us away may have closed before our requests or answers go out; its
// reason is then waiting to be read, behind what it said before.
void NetPort::sendWhileOpening(std::string_view wire, std::string& received) {
    try {
        sendWire(wire, wire.size());
    } catch (const serial::EComError& error) {
        if (!endsTheConnection(error)) {
            throw;
        }
        bool peerClosed = false;
        appendBounded(received, session_->received(receiveWhileOpening(peerClosed)).data,
                      kServerWordsBytes);
        closedByServer(serial::PortOperation::Open, received);
    }
}

// What arrives in the first moments is stale, as what waits in a local port's queues is on open,
// unless the server ends the connection with it (then it is the server's reason), or it is a
// Telnet server's greeting (then the port is no raw one). Silence is no acceptance: a slow
// connection brings the server's answer two round trips later.
void NetPort::watchOpening() {
    const Clock::time_point deadline = Clock::now() + roundTrips(kTurnedAwayWindow);
    std::string received;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !socket_.waitReadable(left)) {
            return;
        }
        bool peerClosed = false;
        appendBounded(received, receiveWhileOpening(peerClosed), kServerWordsBytes);
        if (opensWithTelnetCommand(received)) {
            wrongKindOfPort(serial::ServerRefusal::TelnetPort);
        }
        if (peerClosed) {
            closedByServer(serial::PortOperation::Open, received);
        }
    }
}

// What the device sent before the server purged its buffers is stale, as a local port's queues
// are on open; what came after the purge answer is kept for the first read.
void NetPort::settleSession() {
    std::string received;
    sendWhileOpening(session_->greeting(), received);
    const Clock::time_point greeted = Clock::now();
    const Clock::time_point deadline = greeted + roundTrips(kSettleTimeout);
    while (!session_->settled()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || !socket_.waitReadable(left)) {
            break;
        }
        bool peerClosed = false;
        const bool firstAnswer = !session_->heardTelnet();
        Rfc2217Session::Step step = session_->received(receiveWhileOpening(peerClosed));
        if (firstAnswer && session_->heardTelnet()) {
            roundTrip_ = std::max(roundTrip_, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  Clock::now() - greeted));
        }
        appendBounded(received, step.data, kServerWordsBytes);
        if (peerClosed) {
            closedByServer(serial::PortOperation::Open, received);
        }
        if (!step.reply.empty()) {
            sendWhileOpening(step.reply, received);
        }
        if (session_->settled()) {
            keepPending(std::string_view(step.data).substr(step.staleBytes));
        }
    }
    if (!session_->heardTelnet()) {
        wrongKindOfPort(serial::ServerRefusal::RawPort);
    }
}

void NetPort::requireOpen(serial::PortOperation operation) const {
    if (!Active()) {
        throw serial::EComError::closedPort(deviceName_, operation);
    }
}

void NetPort::closedByServer(serial::PortOperation operation, std::string_view serverText) {
    const std::string said = printableLine(serverText); // before shut(): it may be pending_
    shut();
    serial::EComError error(
        socket_.endpoint() + ": " +
            (said.empty()
                 ? text::translate("NetPort", "the server closed the connection")
                 : text::fill(text::translate("NetPort", "the server closed the connection "
                                                         "(\"%1\")"),
                              {said})),
        sockets::connectionEndedError(), deviceName_, operation);
    // Words before anything from the device are the server's refusal: nothing written since the
    // open passed through it.
    if (mayBeTurnedAway() && !said.empty()) {
        error.refusal = serial::ServerRefusal::TurnedAway;
        error.serverText = said;
    }
    throw error;
}

void NetPort::wrongKindOfPort(serial::ServerRefusal refusal) {
    shut();
    serial::EComError error(
        socket_.endpoint() + ": " +
            (refusal == serial::ServerRefusal::TelnetPort
                 ? text::translate("NetPort", "the server speaks Telnet on this port")
                 : text::translate("NetPort", "the server sent no Telnet command on this port")),
        0, deviceName_, serial::PortOperation::Open);
    error.refusal = refusal;
    throw error;
}

void NetPort::WriteByte(std::uint8_t value) {
    const char byte = static_cast<char>(value);
    WriteAnsiString(std::string_view(&byte, 1));
}

void NetPort::WriteAnsiString(std::string_view bytes) {
    requireOpen(serial::PortOperation::Write);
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
        throw serial::EComError(
            socket_.endpoint() + ": " +
                text::fill(text::translate("NetPort", "write sent %1 instead of %2 bytes (%3 of "
                                                      "data)"),
                           {std::to_string(taken), std::to_string(wire.size()),
                            std::to_string(dataBytes)}),
            0, deviceName_, serial::PortOperation::Write);
    }
}

std::string NetPort::ReadAnsiString() {
    requireOpen(serial::PortOperation::Read);
    std::string data = std::exchange(pending_, {});
    if (data.empty()) {
        bool peerClosed = false;
        data = receiveData(peerClosed);
        // What came before the end is handed over first; the next read, finding the end again,
        // reports it. Before the device has said anything, though, it is the server's reason.
        if (peerClosed && (data.empty() || mayBeTurnedAway())) {
            closedByServer(serial::PortOperation::Read, data);
        }
    }
    heardFromDevice_ = heardFromDevice_ || !data.empty();
    return data;
}

// What arrives may carry no data (a Telnet server's commands): the wait then goes on until data
// come or the time is up.
std::string NetPort::readWithin(std::uint32_t timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::string data = ReadAnsiString();
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (!data.empty() || left.count() <= 0 || !socket_.waitReadable(left)) {
            return data;
        }
    }
}

std::string NetPort::receiveData(bool& peerClosed) {
    std::string bytes = socket_.receive(peerClosed);
    if (session_ && !bytes.empty()) {
        Rfc2217Session::Step step = session_->received(bytes);
        if (!step.reply.empty() && !peerClosed) {
            sendWire(step.reply, step.reply.size());
        }
        bytes = std::move(step.data);
    }
    return bytes;
}

void NetPort::keepPending(std::string_view data) {
    appendBounded(pending_, data, TcpSocket::kMaxReceiveBytes);
}

bool NetPort::takeWhatArrived() {
    bool peerClosed = false;
    try {
        keepPending(receiveData(peerClosed));
    } catch (const serial::EComError& error) {
        if (!endsTheConnection(error)) {
            throw;
        }
        peerClosed = true;
    }
    return peerClosed;
}

// The server restarted, say: its end of the old connection waits to be read, and a write would
// go nowhere without an error. What the device sent meanwhile stays for the next read.
void NetPort::renewIfEnded() {
    requireOpen(serial::PortOperation::Open);
    if (!socket_.waitReadable(std::chrono::milliseconds(0)) || !takeWhatArrived()) {
        return;
    }
    if (mayBeTurnedAway() && !printableLine(pending_).empty()) {
        closedByServer(serial::PortOperation::Open, pending_);
    }
    shut();
    open();
}

// A server turns a client away as soon as it has tried what the client asked for (taking the
// port, opening its device); a close long after the open, or after the device has spoken, is
// the end of a connection that was used.
bool NetPort::mayBeTurnedAway() const {
    return !heardFromDevice_ && Clock::now() - openedAt_ < roundTrips(kTurnedAwayAge);
}

std::uint32_t NetPort::deliveryWaitMs() const {
    return static_cast<std::uint32_t>(roundTrips(kDeliveryWait).count());
}

void NetPort::confirmDelivery() {
    requireOpen(serial::PortOperation::Write);
    if (takeWhatArrived()) {
        closedByServer(serial::PortOperation::Write, mayBeTurnedAway() ? pending_ : std::string());
    }
}

} // namespace net
