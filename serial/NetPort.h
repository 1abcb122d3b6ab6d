#pragma once

#include "serial/LineSettings.h"
#include "serial/NetAddress.h"
#include "serial/Port.h"
#include "serial/Rfc2217.h"
#include "serial/TcpSocket.h"

#include <chrono>
#include <optional>
#include <string>

namespace serial {

/// A serial device behind a serial server (ser2net, say), reached by its port text
/// socket://HOST:PORT (raw bytes over TCP) or rfc2217://HOST:PORT (Telnet with the
/// COM-PORT-OPTION, which also sets the remote line to the given settings). It behaves like a
/// local port: reads and writes never wait, an open starts with empty queues as far as the
/// server can purge them, and every failure throws EComError naming HOST:PORT. Each open
/// resolves the host again and makes a new connection.
///
/// The upload lock cannot reach a device behind a server; the server itself admits one
/// connection at a time, so LockUpload() and UnlockUpload() do nothing here.
class NetPort : public Port {
public:
    /// How long a connection may take to be made.
    static constexpr std::chrono::milliseconds kConnectTimeout{3000};
    /// How long an open waits for the server to answer the line settings and the purge; a
    /// server that does not answer them all is used all the same once this has passed.
    static constexpr std::chrono::milliseconds kSettleTimeout{1000};
    /// How long a raw open watches for a server that turns the connection away at once, as
    /// ser2net does when another client has the port ("Port already in use").
    static constexpr std::chrono::milliseconds kTurnedAwayWindow{100};

    /// Throws EComError when deviceName is no well-formed network port text.
    NetPort(const std::string& deviceName, const LineSettings& line);

    bool Active() const override { return socket_.isOpen(); }
    void SetActive(bool active) override;
    const std::string& DeviceName() const override { return deviceName_; }

    void WriteByte(std::uint8_t value) override;
    void WriteAnsiString(std::string_view bytes) override;
    std::string ReadAnsiString() override;

    void LockUpload() override {}
    void UnlockUpload() noexcept override {}

    const NetAddress& address() const { return address_; }

private:
    void open();
    void sendGreeting();
    std::string receiveWhileOpening(bool& peerClosed);
    void settleSession();
    void watchForTurningAway();
    /// Reads the socket and passes the bytes through the session; answers the server.
    std::string receiveData();
    void sendWire(std::string_view wire, std::size_t dataBytes);
    void requireOpen(PortOperation operation) const;
    /// Closes the port and throws: the server has ended the connection, after sending
    /// serverText (what ser2net says when it turns a client away, for one).
    [[noreturn]] void closedByServer(PortOperation operation, std::string_view serverText = {});

    std::string deviceName_;
    NetAddress address_;
    LineSettings line_;
    TcpSocket socket_;
    std::optional<Rfc2217Session> session_; // only for rfc2217://
    std::string pending_;                   // data received while opening, read first
};

} // namespace serial
