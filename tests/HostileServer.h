#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

/// A small TCP server on 127.0.0.1 that plays a serial server behaving badly: each connection,
/// one at a time, is handed to the behaviour on the server's own thread. Every behaviour ends by
/// itself within its own time limit, and the server stops when the test is done.
class HostileServer {
public:
    /// What the server does with one accepted connection: reads and writes the socket, then
    /// returns (the server closes it).
    using Behaviour = std::function<void(HostileServer& server, int socket)>;

    explicit HostileServer(Behaviour behaviour);
    ~HostileServer();
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string socketText() const { return "socket://127.0.0.1:" + std::to_string(port_); }
    std::string rfc2217Text() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }

    bool stopping() const { return stopping_; }
    /// Everything the clients sent, in order; behaviours add to it through heard().
    std::string received() const;
    void heard(const std::string& bytes);
    int connections() const { return connections_; }

    // Behaviours.
    /// Waits delay, then sends words and closes: ser2net turning a client away, slowly.
    static Behaviour turnAwayAfter(std::chrono::milliseconds delay, std::string words);
    /// Sends without pause until the client goes (at most for limit).
    static Behaviour flood(std::chrono::seconds limit);
    /// A Telnet server that takes BINARY and SUPPRESS-GO-AHEAD but refuses the COM-PORT-OPTION,
    /// then keeps what the client sends (at most for limit).
    static Behaviour telnetWithoutComPort(std::chrono::seconds limit);

    /// Reads what the client sends into received() until it closes, the server stops or limit
    /// passes.
    void drain(int socket, std::chrono::steady_clock::time_point limit);

private:
    void serve();

    Behaviour behaviour_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::string received_;
    std::thread thread_;
};
