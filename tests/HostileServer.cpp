/*
 * Runs a loopback TCP listener on its own thread and passes each accepted socket to a
 * caller-supplied function, closing the socket when that function returns. The constructor binds,
 * listens and learns the port before the thread starts, so a client can connect as soon as the
 * object exists. The stopping flag ends the work: the accept loop, drain and flood look at it
 * between waits of at most 50 ms. The destructor sets it, joins the thread and then closes the
 * listener. Received bytes pass between threads under a mutex.
 */
#include "HostileServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

/// Waits at most 50 ms for the socket to be ready for what; polling in short steps lets a
/// stopping server end its behaviour soon.
bool ready(int socket, short what) {
    pollfd watched{socket, what, 0};
    return ::poll(&watched, 1, 50) > 0;
}

// One send may take just part of the bytes, so the loop goes on from the first unsent one. An
// error ends it silently, and MSG_NOSIGNAL makes a vanished client such an error instead of a
// SIGPIPE that would end the test program.
void sendAll(int socket, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

// Takes ints because 255 in a list of signed chars would not compile as a narrowing conversion. A
// 0 is kept as an ordinary byte.
std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (const int value : values) {
        text.push_back(static_cast<char>(value));
    }
    return text;
}

} // namespace

HostileServer::HostileServer(Behaviour behaviour) : behaviour_(std::move(behaviour)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address leaves sin_port at 0, which asks the system for a free port; getsockname
    // then writes the chosen one back for port_.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener_);
        throw std::runtime_error("the hostile server cannot listen");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

HostileServer::~HostileServer() {
    stopping_ = true;
    // The join waits for a running behaviour to return, so one that does not look at stopping(),
    // such as the sleep in turnAwayAfter, holds the destructor up until it is through.
    thread_.join();
    ::close(listener_);
}

void HostileServer::serve() {
    while (!stopping_) {
        if (!ready(listener_, POLLIN)) {
            continue;
        }
        const int socket = ::accept(listener_, nullptr, nullptr);
        if (socket < 0) {
            continue;
        }
        ::fcntl(socket, F_SETFD, FD_CLOEXEC);
        ++connections_;
        behaviour_(*this, socket);
        ::close(socket);
    }
}

std::string HostileServer::received() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void HostileServer::heard(const std::string& bytes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    received_ += bytes;
}

void HostileServer::drain(int socket, Clock::time_point limit) {
    char chunk[4096];
    while (!stopping_ && Clock::now() < limit) {
        if (!ready(socket, POLLIN)) {
            continue;
        }
        const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
        if (n <= 0) {
            return;
        }
        heard(std::string(chunk, static_cast<std::size_t>(n)));
    }
}

HostileServer::Behaviour HostileServer::turnAwayAfter(std::chrono::milliseconds delay,
                                                      std::string words) {
    return [delay, words](HostileServer&, int socket) {
        std::this_thread::sleep_for(delay);
        sendAll(socket, words);
    };
}

HostileServer::Behaviour HostileServer::flood(std::chrono::seconds limit) {
    return [limit](HostileServer& server, int socket) {
        const std::string chunk(64 * 1024, 'x');
        const Clock::time_point end = Clock::now() + limit;
        while (!server.stopping() && Clock::now() < end) {
            // Poll reports room for some bytes, not for all 64 KiB, so a blocking send could hang
            // here and miss the stopping flag. With MSG_DONTWAIT a full buffer gives EAGAIN and
            // the loop tries again; a partial send needs no care because the bytes are all alike.
            if (ready(socket, POLLOUT) &&
                ::send(socket, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
                errno != EAGAIN && errno != EWOULDBLOCK) {
                return; // the client has gone
            }
        }
    };
}

HostileServer::Behaviour HostileServer::telnetWithoutComPort(std::chrono::seconds limit) {
    return [limit](HostileServer& server, int socket) {
        constexpr int kIac = 255, kWill = 251, kDo = 253, kDont = 254, kComPort = 44;
        // The 15 bytes go out at once, without waiting for the client's requests: WILL and DO for
        // options 0 and 3, then DONT for 44.
        sendAll(socket, bytes({kIac, kWill, 0, kIac, kWill, 3, kIac, kDo, 0, kIac, kDo, 3, kIac,
                               kDont, kComPort}));
        server.drain(socket, Clock::now() + limit);
    };
}
