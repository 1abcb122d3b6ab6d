/*
 * Runs a ser2net child process for tests that reach serial devices over TCP. The constructor picks
 * two ports per device, keeps them in ports_, writes one configuration file into a temporary
 * folder and calls start(), which launches the server and polls until the ports are taken. Ports
 * and file outlive the process, so restart() comes back at the same addresses. stop() empties
 * server_, which makes a second stop, or the destructor after one, do nothing.
 */
#include "Ser2net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <set>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

/// Whether someone listens on the port: binding it then fails. Unlike a connection, this
/// leaves the server alone (a connection would make it open the device).
bool listening(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    // errno is read before close() can change it. A bind that fails for another reason counts as
    // not listening, so start() keeps polling.
    const bool taken =
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        errno == EADDRINUSE;
    ::close(fd);
    return taken;
}

// Builds one YAML entry. The name must be unique in the file, hence raw0, telnet0, raw1 and so on;
// without the options block the server's own chardelay default applies.
std::string connectionEntry(const std::string& name, const std::string& accepter,
                            std::uint16_t port, const std::string& device, bool chardelay) {
    return "connection: &" + name + "\n" + "  accepter: " + accepter + ",127.0.0.1," +
           std::to_string(port) + "\n" + "  connector: serialdev," + device + ",19200n81,local\n" +
           (chardelay ? "" : "  options:\n    chardelay: false\n");
}

// Binding to port 0 makes the system choose a port, and getsockname tells which. The socket is
// closed again so that the server can bind the number.
std::uint16_t unusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("no free TCP port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace

std::uint16_t freeTcpPort() {
    static std::set<std::uint16_t> given; // the system may offer a port again once it is closed
    for (;;) {
        const std::uint16_t port = unusedPort();
        // insert reports false for a number handed out before in this process, and the loop then
        // asks for another.
        if (given.insert(port).second) {
            return port;
        }
    }
}

std::string Ser2net::program() {
    for (const char* path : {"/usr/sbin/ser2net", "/usr/bin/ser2net"}) {
        if (::access(path, X_OK) == 0) {
            return path;
        }
    }
    return {};
}

Ser2net::Ser2net(const std::vector<std::string>& devices, bool chardelay) {
    configuration_ = "%YAML 1.1\n---\n";
    for (std::size_t i = 0; i < devices.size(); ++i) {
        // Entry i of ports_ belongs to devices[i]; rawPort(i) and rfc2217Port(i) rely on this
        // order.
        const Ports ports{freeTcpPort(), freeTcpPort()};
        ports_.push_back(ports);
        const std::string n = std::to_string(i);
        configuration_ += connectionEntry("raw" + n, "tcp", ports.raw, devices[i], chardelay);
        configuration_ += connectionEntry("telnet" + n, "telnet(rfc2217),tcp", ports.telnet,
                                          devices[i], chardelay);
    }
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // start() launches the server that reads it.
    std::ofstream(folder_.path().toStdString() + "/ser2net.yaml") << configuration_;
    start();
}

void Ser2net::start() {
    const std::string file = folder_.path().toStdString() + "/ser2net.yaml";
    // With -n the server stays in the foreground, so the child process is the server itself and
    // stop() signals the right one.
    server_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        program(), "-n", "-c", file, "-P", folder_.path().toStdString() + "/ser2net.pid"});
    // The server opens its ports one after the other: on a loaded machine, dozens take a while.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10) +
                          ports_.size() * std::chrono::milliseconds(250);
    // All ports share one deadline: four devices get 10 s + 4 * 250 ms = 11 s in total.
    for (const Ports& ports : ports_) {
        while (!listening(ports.raw) || !listening(ports.telnet)) {
            if (std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error("ser2net does not listen on " +
                                         std::to_string(ports.raw) + " and " +
                                         std::to_string(ports.telnet) +
                                         "; its configuration:\n" + configuration_);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

Ser2net::~Ser2net() {
    stop();
}

void Ser2net::restart() {
    stop();
    start();
}

void Ser2net::stop() {
    if (server_) {
        server_->signal(SIGKILL);
        // Waiting after the kill makes sure the old process is gone before restart() starts
        // another on the same ports.
        server_->wait();
        server_.reset();
    }
}

std::string Ser2net::rawPort(std::size_t i) const {
    return "socket://127.0.0.1:" + std::to_string(ports_.at(i).raw);
}

std::string Ser2net::rfc2217Port(std::size_t i) const {
    return "rfc2217://127.0.0.1:" + std::to_string(ports_.at(i).telnet);
}
