#pragma once

#include "net/NetAddress.h"
#include "net/SocketCalls.h"
#include "serial/ComError.h"

#include <chrono>
#include <string>
#include <string_view>

namespace net {

/// A TCP connection to a serial server, the one part of a network port that speaks to the
/// system. Its calls never wait, except connect() and waitReadable(), which say how long. Every
/// failure throws EComError naming the port text and HOST:PORT, built from the system's error
/// right where it happened.
class TcpSocket {
public:
    TcpSocket(std::string deviceName, NetAddress address);
    ~TcpSocket(); // closes as close() does
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    /// Resolves the host, once, then connects to the first of its addresses that answers
    /// within timeout, with Nagle's delay off: the upload writes one byte at a time and waits
    /// between them, and a delayed byte would change the timing the device sees.
    void connect(std::chrono::milliseconds timeout);
    bool isOpen() const { return socket_ != sockets::kNoSocket; }

    /// Queues the bytes for sending; returns how many the system took, which is fewer only
    /// when its send queue is full.
    std::size_t send(std::string_view bytes);
    /// The bytes that have arrived by now, possibly none, at most kMaxReceiveBytes of them: a
    /// server that floods must not hold the reader for good. peerClosed becomes true once the
    /// server has ended the connection and everything before that was read.
    std::string receive(bool& peerClosed);
    static constexpr std::size_t kMaxReceiveBytes = 64 * 1024;
    /// Waits at most timeout until bytes arrive or the server ends the connection.
    bool waitReadable(std::chrono::milliseconds timeout);

    /// Ends the connection in order, so that the server still passes on what was sent last
    /// (an abrupt close, with unread bytes in our queue, would reset it); never throws.
    void close() noexcept;

    const std::string& endpoint() const { return endpoint_; }
    /// How long the last connect took to be accepted: one round trip to the server.
    std::chrono::milliseconds roundTrip() const { return roundTrip_; }

private:
    [[noreturn]] void fail(int errorNumber, serial::PortOperation operation) const;

    std::string deviceName_;
    NetAddress address_;
    std::string endpoint_;
    sockets::Socket socket_ = sockets::kNoSocket;
    std::chrono::milliseconds roundTrip_{0};
};

} // namespace net
