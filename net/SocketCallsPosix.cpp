/*
 * Maps the socket layer onto POSIX calls and hands errno on as a returned or out-parameter code. A
 * connection runs through the lookup, openNonBlocking(), startConnect(), a poll for writability
 * and then connectOutcome(), which tells whether it succeeded. No state is kept between calls, and
 * the caller owns each descriptor until closeSocket().
 */
#include "net/SocketCalls.h"

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace net::sockets {

namespace {

// Loses nothing: the value came from ::socket as an int, and kNoSocket stays -1.
int descriptor(Socket socket) {
    return static_cast<int>(socket);
}

} // namespace

void AddressListDeleter::operator()(addrinfo* list) const {
    ::freeaddrinfo(list);
}

// AF_UNSPEC admits IPv4 and IPv6, and SOCK_STREAM keeps an address from being listed once per
// socket type. On failure the list holds null, so no freeaddrinfo runs that could disturb the
// errno lookupErrorText() may need.
AddressList lookUpStreamAddresses(const std::string& host, int port, int& lookupResult) {
    prepareSockets();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    lookupResult = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    return AddressList(lookupResult == 0 ? found : nullptr);
}

const addrinfo* nextAddress(const addrinfo& address) {
    return address.ai_next;
}

void prepareSockets() {}

Socket openNonBlocking(const addrinfo& address, int& error) {
    const int fd = ::socket(address.ai_family, address.ai_socktype, address.ai_protocol);
    if (fd < 0) {
        error = errno;
        return kNoSocket;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Close-on-exec keeps a child program from holding the connection open after we close it;
    // O_NONBLOCK is added to the flags already set.
    if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        // Saved before close(), which may change errno.
        error = errno;
        ::close(fd);
        return kNoSocket;
    }
    return fd;
}

bool startConnect(Socket socket, const addrinfo& address, int& error) {
    if (::connect(descriptor(socket), address.ai_addr, address.ai_addrlen) == 0 ||
        errno == EINPROGRESS) {
        return true;
    }
    error = errno;
    return false;
}

// Reading SO_ERROR also clears it, so the outcome can be fetched only once.
int connectOutcome(Socket socket) {
    int result = 0;
    socklen_t length = sizeof result;
    if (::getsockopt(descriptor(socket), SOL_SOCKET, SO_ERROR, &result, &length) != 0) {
        return errno;
    }
    return result;
}

int sendAtOnce(Socket socket) {
    const int on = 1;
    return ::setsockopt(descriptor(socket), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0 ? 0
                                                                                           : errno;
}

short pollSocket(Socket socket, short what, int timeoutMs) {
    pollfd entry{descriptor(socket),
                 static_cast<short>(((what & kReadable) != 0 ? POLLIN : 0) |
                                    ((what & kWritable) != 0 ? POLLOUT : 0)),
                 0};
    if (::poll(&entry, 1, timeoutMs) <= 0) {
        return 0;
    }
    // A reset or a hang-up is seen by the next read or write, so it counts as ready.
    const bool failed = (entry.revents & (POLLERR | POLLHUP)) != 0;
    // With POLLHUP alone the result is 3, both readiness bits, even if only one was asked for, so
    // a waiter in either direction wakes.
    return static_cast<short>(((entry.revents & POLLIN) != 0 || failed ? kReadable : 0) |
                              ((entry.revents & POLLOUT) != 0 || failed ? kWritable : 0));
}

long long sendSome(Socket socket, const char* bytes, std::size_t count, int& error) {
    // MSG_NOSIGNAL: a connection the server has ended is an error to report, not SIGPIPE.
    const ssize_t taken = ::send(descriptor(socket), bytes, count, MSG_NOSIGNAL);
    // errno means something only after a failure, so success reports 0.
    error = taken < 0 ? errno : 0;
    return taken;
}

long long receiveSome(Socket socket, char* bytes, std::size_t count, int& error) {
    const ssize_t received = ::recv(descriptor(socket), bytes, count, MSG_DONTWAIT);
    error = received < 0 ? errno : 0;
    return received;
}

bool shutdownSending(Socket socket) {
    return ::shutdown(descriptor(socket), SHUT_WR) == 0;
}

void closeSocket(Socket socket) {
    ::close(descriptor(socket));
}

bool wouldBlock(int error) {
    // POSIX lets the two codes differ, so both are tested.
    return error == EAGAIN || error == EWOULDBLOCK;
}

bool interrupted(int error) {
    return error == EINTR;
}

int timedOutError() {
    return ETIMEDOUT;
}

int connectionEndedError() {
    return ECONNRESET;
}

int unreachableError() {
    return EHOSTUNREACH;
}

std::string lookupErrorText(int lookupResult, int& systemError) {
    // errno belongs to the lookup only for EAI_SYSTEM, and only until another call changes it, so
    // the text must be asked for right after the lookup.
    systemError = lookupResult == EAI_SYSTEM ? errno : 0;
    return ::gai_strerror(lookupResult);
}

} // namespace net::sockets
