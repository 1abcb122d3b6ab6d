#pragma once

#include "ChildProcess.h"

#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// Debian's ser2net, run by a test on 127.0.0.1 only, exporting serial devices (pseudo-terminals
/// of the simulator) on free TCP ports chosen now: each device on a raw port and on a telnet port
/// with RFC 2217, set as the README tells users to set it.
class Ser2net {
public:
    /// Where the program is, or empty when it is not installed.
    static std::string program();

    /// Starts the server for the devices and waits until it listens on all their ports. With
    /// chardelay the server keeps its default small wait before passing the device's bytes on.
    explicit Ser2net(const std::vector<std::string>& devices, bool chardelay = false);
    ~Ser2net(); // stops the server

    /// The port texts of device i.
    std::string rawPort(std::size_t i = 0) const;
    std::string rfc2217Port(std::size_t i = 0) const;

    /// Stops the server at once, as a switched-off serial server: its connections end.
    void stop();
    /// Stops the server and starts it again on the same ports, as a restarted serial server.
    void restart();

    /// The configuration the server runs with.
    const std::string& configuration() const { return configuration_; }

private:
    void start();

    struct Ports {
        std::uint16_t raw;
        std::uint16_t telnet;
    };
    std::vector<Ports> ports_;
    std::string configuration_;
    QTemporaryDir folder_;
    std::unique_ptr<ChildProcess> server_;
};

/// A TCP port on 127.0.0.1 that nothing listens on right now.
std::uint16_t freeTcpPort();

/// Skips the test when ser2net is not installed, saying how to get it.
#define SKIP_WITHOUT_SER2NET()                                                                     \
    do {                                                                                           \
        if (Ser2net::program().empty()) {                                                          \
            GTEST_SKIP() << "ser2net is not installed (apt-get install ser2net): the tests of "    \
                            "ports behind a serial server need it";                                \
        }                                                                                          \
    } while (false)
