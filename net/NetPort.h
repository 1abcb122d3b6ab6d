#pragma once

#include "net/NetAddress.h"
#include "net/Rfc2217.h"
#include "net/TcpSocket.h"
#include "serial/LineSettings.h"
#include "serial/Port.h"

#include <chrono>
#include <optional>
#include <string>

namespace net {

/// A serial device behind a serial server (ser2net, say), reached by its port text
/// socket://HOST:PORT (raw bytes over TCP) or rfc2217://HOST:PORT (Telnet with the
/// COM-PORT-OPTION, which also sets the remote line to the given settings). It behaves like a
/// local port: reads and writes never wait, an open starts with empty queues as far as the
/// server can purge them, and every failure throws EComError naming HOST:PORT. Each open
/// resolves the host again and makes a new connection.
///
/// The upload lock cannot reach a device behind a server; the server itself admits one
/// connection at a time, so lockUpload() and unlockUpload() do nothing here.
class NetPort : public serial::Port {
public:
    /// How long a connection may take to be made.
    static constexpr std::chrono::milliseconds kConnectTimeout{3000};
    /// How long an open waits for the server to answer the line settings and the purge; a
    /// server that does not answer them all is used all the same once this has passed, but one
    /// that has sent no Telnet command by then is no RFC 2217 server.
    static constexpr std::chrono::milliseconds kSettleTimeout{1000};
    /// How long an open watches, at the least, for a server that turns the connection away as
    /// ser2net does ("Port already in use"), or that speaks Telnet on a socket:// port. Two
    /// round trips of the connection are added: the time its answer takes to come back.
    static constexpr std::chrono::milliseconds kTurnedAwayWindow{100};
    /// How long, at the least, a write must be followed by an open connection before its bytes
    /// count as delivered; two round trips are added here too. Generous, since a tunnel (SSH)
    /// hides the round trip behind it from what can be measured here, and a calibration is
    /// worth half a second.
    static constexpr std::chrono::milliseconds kDeliveryWait{500};

    /// How long after the open, at the least, a close that comes before the device has said
    /// anything is taken for the server turning this client away; two round trips are added.
    static constexpr std::chrono::milliseconds kTurnedAwayAge{10000};

    /// Throws EComError when deviceName is no well-formed network port text.
    NetPort(const std::string& deviceName, const serial::LineSettings& line);

    bool Active() const override { return socket_.isOpen(); }
    void SetActive(bool active) override;
    const std::string& DeviceName() const override { return deviceName_; }

    void WriteByte(std::uint8_t value) override;
    void WriteAnsiString(std::string_view bytes) override;
    std::string ReadAnsiString() override;
    /// Waits on the socket: the answer arrives with the connection's round trip.
    std::string readWithin(std::uint32_t timeoutMs) override;

    void renewIfEnded() override;
    std::uint32_t deliveryWaitMs() const override;
    void confirmDelivery() override;
    /// A raw port leaves the line to the server's configuration, as the user asked by choosing
    /// it; an RFC 2217 server that refuses the COM-PORT-OPTION does so against our request.
    bool lineSettingsApplied() const override { return lineSettingsApplied_; }

    void lockUpload() override {}
    void unlockUpload() noexcept override {}

    const NetAddress& address() const { return address_; }

private:
    void open();
    void shut() noexcept;
    void sendWhileOpening(std::string_view wire, std::string& received);
    std::string receiveWhileOpening(bool& peerClosed);
    /// Greets an RFC 2217 server and waits until it has set the line and purged its buffers.
    void settleSession();
    void watchOpening();
    std::chrono::milliseconds roundTrips(std::chrono::milliseconds least) const;
    /// Reads the socket and passes the bytes through the session, answering the server; the
    /// data bytes come out.
    std::string receiveData(bool& peerClosed);
    /// Keeps data for the next read, as a local port's input queue would hold it.
    void keepPending(std::string_view data);
    /// Keeps what has arrived for the next read; true when the server has ended the connection.
    bool takeWhatArrived();
    void sendWire(std::string_view wire, std::size_t dataBytes);
    void requireOpen(serial::PortOperation operation) const;
    /// Closes the port and throws: the server has ended the connection, after sending
    /// serverText (what ser2net says when it turns a client away, for one).
    [[noreturn]] void closedByServer(serial::PortOperation operation,
                                     std::string_view serverText = {});
    /// Closes the port and throws: the server speaks another protocol than the text names.
    [[noreturn]] void wrongKindOfPort(serial::ServerRefusal refusal);

    std::string deviceName_;
    NetAddress address_;
    serial::LineSettings line_;
    TcpSocket socket_;
    std::optional<Rfc2217Session> session_; // only for rfc2217://
    std::string pending_;                   // data received but not read yet, read first
    /// Whether the words that come with a close are the server's reason for turning us away.
    bool mayBeTurnedAway() const;

    /// Whether a read has handed over anything since the open: a close before that, soon after
    /// the open, is the server's, and its words are the server's reason.
    bool heardFromDevice_ = false;
    std::chrono::steady_clock::time_point openedAt_;
    bool lineSettingsApplied_ = true;
    /// The longest round trip seen: the connect's, or the Telnet server's first answer's.
    std::chrono::milliseconds roundTrip_{0};
};

} // namespace net
