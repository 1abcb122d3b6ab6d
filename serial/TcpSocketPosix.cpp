/*
 * Carries a serial server's byte stream over one non-blocking TCP descriptor. connect() resolves
 * the host and tries its addresses in turn through connectOne(), which hands back a ready
 * descriptor or an error code; the descriptor then lives in fd_, where a negative value means
 * closed. send() and receive() need a successful connect() first and work without waiting, while
 * pollUntil() does the waiting for connecting, waitReadable() and the drain in close(). fail()
 * turns an errno value into an EComError.
 */
#include "serial/TcpSocket.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace serial {

namespace {

using Clock = std::chrono::steady_clock;

/// How long close() waits for the server to end its side after ours.
constexpr std::chrono::milliseconds kOrderlyCloseWait{250};
constexpr std::size_t kReceiveChunkBytes = 4096;

struct AddressListDeleter {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

int millisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Clamped because a negative timeout would make poll() wait for ever. The cast drops
    // fractions, so 0.9 ms left becomes 0 and poll() only looks.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

/// Polls one descriptor, going on after a signal until the deadline; returns the events seen.
short pollUntil(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, millisecondsLeft(deadline));
        if (ready > 0) {
            // May hold POLLERR or POLLHUP, which poll() reports unasked, so nonzero means that
            // something happened, not that it went well.
            return entry.revents;
        }
        if (ready == 0 || errno != EINTR) {
            return 0;
        }
    }
}

/// A non-blocking socket connected to one address within the deadline, or -1 with errorNumber.
int connectOne(const addrinfo& address, Clock::time_point deadline, int& errorNumber) {
    // Close-on-exec keeps a started child program from inheriting the connection.
    const int fd =
        ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, address.ai_protocol);
    if (fd < 0) {
        errorNumber = errno;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        // Saved before close(), which may overwrite errno.
        errorNumber = errno;
        ::close(fd);
        return -1;
    }
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        // EINPROGRESS is the normal answer of a non-blocking connect: the handshake goes on, and
        // poll() tells when it ends.
        if (errno != EINPROGRESS) {
            errorNumber = errno;
            ::close(fd);
            return -1;
        }
        if (pollUntil(fd, POLLOUT, deadline) == 0) {
            errorNumber = ETIMEDOUT;
            ::close(fd);
            return -1;
        }
        // Writable only means the attempt has ended; SO_ERROR tells how. If result is still 0 in
        // the failure branch, getsockopt() itself failed and errno has the reason.
        int result = 0;
        socklen_t length = sizeof result;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &length) != 0 || result != 0) {
            errorNumber = result != 0 ? result : errno;
            ::close(fd);
            return -1;
        }
    }
    const int on = 1;
    if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
        errorNumber = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

TcpSocket::TcpSocket(std::string deviceName, NetAddress address)
    : deviceName_(std::move(deviceName)), address_(std::move(address)),
      endpoint_(endpointText(address_)) {}

TcpSocket::~TcpSocket() {
    close();
}

void TcpSocket::fail(int errorNumber, PortOperation operation) const {
    throw EComError(endpoint_ + ": " + systemErrorText(errorNumber), errorNumber, deviceName_,
                    operation);
}

void TcpSocket::connect(std::chrono::milliseconds timeout) {
    close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(address_.port);
    const int lookup = ::getaddrinfo(address_.host.c_str(), service.c_str(), &hints, &found);
    // Here the reason is in errno; the other codes are getaddrinfo()'s own and no errno values, so
    // their error carries 0 as its number.
    if (lookup == EAI_SYSTEM) {
        fail(errno, PortOperation::Resolve);
    }
    if (lookup != 0) {
        throw EComError(endpoint_ + ": cannot find the host " + address_.host + " (" +
                            ::gai_strerror(lookup) + ")",
                        0, deviceName_, PortOperation::Resolve);
    }
    const AddressList addresses(found);
    // One deadline for all addresses, started after the lookup: of 5000 ms, a first address that
    // takes 3000 leaves 2000 for the next.
    const Clock::time_point deadline = Clock::now() + timeout;
    // Stands if the list is empty; otherwise the last address's failure is the one reported.
    int errorNumber = EHOSTUNREACH;
    for (const addrinfo* address = addresses.get(); address != nullptr;
         address = address->ai_next) {
        fd_ = connectOne(*address, deadline, errorNumber);
        if (fd_ >= 0) {
            return;
        }
    }
    if (errorNumber == ETIMEDOUT) {
        throw EComError(endpoint_ + ": no answer within " + std::to_string(timeout.count() / 1000) +
                            " s (" + systemErrorText(ETIMEDOUT) + ")",
                        ETIMEDOUT, deviceName_, PortOperation::Open);
    }
    fail(errorNumber, PortOperation::Open);
}

std::size_t TcpSocket::send(std::string_view bytes) {
    // MSG_NOSIGNAL: a connection the server has ended is an error to report, not SIGPIPE.
    const ssize_t taken = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (taken >= 0) {
        return static_cast<std::size_t>(taken);
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
        return 0;
    }
    fail(errno, PortOperation::Write);
}

std::string TcpSocket::receive(bool& peerClosed) {
    std::string bytes;
    char chunk[kReceiveChunkBytes];
    for (;;) {
        const ssize_t received = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (received > 0) {
            bytes.append(chunk, static_cast<std::size_t>(received));
            continue;
        }
        if (received == 0) {
            // Set only to true here, never back to false, so the caller must start it as false.
            peerClosed = true;
            return bytes;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return bytes;
        }
        fail(errno, PortOperation::Read);
    }
}

bool TcpSocket::waitReadable(std::chrono::milliseconds timeout) {
    // True also for an ended or failed connection; the next receive() tells which.
    return pollUntil(fd_, POLLIN, Clock::now() + timeout) != 0;
}

void TcpSocket::close() noexcept {
    if (fd_ < 0) {
        return;
    }
    // Our side first; then what the server still sends is read and dropped until it ends its
    // side too, so that no unread byte turns the close into a reset.
    if (::shutdown(fd_, SHUT_WR) == 0) {
        const Clock::time_point deadline = Clock::now() + kOrderlyCloseWait;
        char chunk[kReceiveChunkBytes];
        // A recv() of 0 is the server ending its side, which is what the drain waits for; an error
        // ends it too.
        while (pollUntil(fd_, POLLIN, deadline) != 0 &&
               ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT) > 0) {
        }
    }
    ::close(fd_); // nothing is left to report a failing close to
    // Makes a second close() do nothing, as when the destructor follows an explicit one.
    fd_ = -1;
}

} // namespace serial
