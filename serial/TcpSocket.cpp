#include "serial/TcpSocket.h"

#include "serial/SocketCalls.h"
#include "serial/SystemErrors.h"
#include "text/Translate.h"

#include <algorithm>
#include <memory>

namespace serial {

namespace {

using Clock = std::chrono::steady_clock;

/// How long close() waits for the server to end its side after ours.
constexpr std::chrono::milliseconds kOrderlyCloseWait{250};
constexpr std::size_t kReceiveChunkBytes = 4096;

int millisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

/// Polls the socket, going on after an interruption until the deadline; the readiness seen,
/// 0 once the deadline has passed.
short pollUntil(net::Socket socket, short what, Clock::time_point deadline) {
    for (;;) {
        const int left = millisecondsLeft(deadline);
        if (const short ready = net::pollSocket(socket, what, left); ready != 0) {
            return ready;
        }
        if (left == 0 || Clock::now() >= deadline) {
            return 0;
        }
    }
}

/// Closes the socket and hands back none, keeping the error that made it fail.
net::Socket failedWith(net::Socket socket, int code, int& errorNumber) {
    errorNumber = code;
    net::closeSocket(socket);
    return net::kNoSocket;
}

/// A non-blocking socket connected to one address within the deadline, or none with
/// errorNumber.
net::Socket connectOne(const addrinfo& address, Clock::time_point deadline, int& errorNumber) {
    const net::Socket socket = net::openNonBlocking(address, errorNumber);
    if (socket == net::kNoSocket) {
        return net::kNoSocket;
    }
    if (int error = 0; !net::startConnect(socket, address, error)) {
        return failedWith(socket, error, errorNumber);
    }
    if (pollUntil(socket, net::kWritable, deadline) == 0) {
        return failedWith(socket, net::timedOutError(), errorNumber);
    }
    if (const int outcome = net::connectOutcome(socket); outcome != 0) {
        return failedWith(socket, outcome, errorNumber);
    }
    if (const int error = net::sendAtOnce(socket); error != 0) {
        return failedWith(socket, error, errorNumber);
    }
    return socket;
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
    int lookup = 0;
    const net::AddressList addresses =
        net::lookUpStreamAddresses(address_.host, address_.port, lookup);
    if (lookup != 0) {
        int systemError = 0;
        const std::string why = net::lookupErrorText(lookup, systemError);
        if (systemError != 0) {
            fail(systemError, PortOperation::Resolve);
        }
        throw EComError(endpoint_ + ": " +
                            text::fill(text::translate("NetPort", "cannot find the host %1 (%2)"),
                                       {address_.host, why}),
                        0, deviceName_, PortOperation::Resolve);
    }
    const Clock::time_point deadline = Clock::now() + timeout;
    int errorNumber = net::unreachableError();
    for (const addrinfo* address = addresses.get(); address != nullptr;
         address = net::nextAddress(*address)) {
        const Clock::time_point started = Clock::now();
        socket_ = connectOne(*address, deadline, errorNumber);
        if (socket_ != net::kNoSocket) {
            roundTrip_ =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
            return;
        }
    }
    if (errorNumber == net::timedOutError()) {
        throw EComError(
            endpoint_ + ": " +
                text::fill(text::translate("NetPort", "no answer within %1 s (%2)"),
                           {std::to_string(timeout.count() / 1000), systemErrorText(errorNumber)}),
            errorNumber, deviceName_, PortOperation::Open);
    }
    fail(errorNumber, PortOperation::Open);
}

std::size_t TcpSocket::send(std::string_view bytes) {
    int error = 0;
    const long long taken = net::sendSome(socket_, bytes.data(), bytes.size(), error);
    if (taken >= 0) {
        return static_cast<std::size_t>(taken);
    }
    if (net::wouldBlock(error)) {
        return 0;
    }
    fail(error, PortOperation::Write);
}

std::string TcpSocket::receive(bool& peerClosed) {
    std::string bytes;
    char chunk[kReceiveChunkBytes];
    while (bytes.size() < kMaxReceiveBytes) {
        int error = 0;
        const std::size_t room = std::min(sizeof chunk, kMaxReceiveBytes - bytes.size());
        const long long received = net::receiveSome(socket_, chunk, room, error);
        if (received > 0) {
            bytes.append(chunk, static_cast<std::size_t>(received));
            continue;
        }
        if (received == 0) {
            peerClosed = true;
            return bytes;
        }
        if (net::interrupted(error)) {
            continue;
        }
        if (net::wouldBlock(error)) {
            return bytes;
        }
        // A reset loses nothing that came before it: the server's last words are among them.
        if (!bytes.empty() && errorKind(error) == ErrorKind::ConnectionEnded) {
            peerClosed = true;
            return bytes;
        }
        fail(error, PortOperation::Read);
    }
    return bytes;
}

bool TcpSocket::waitReadable(std::chrono::milliseconds timeout) {
    return pollUntil(socket_, net::kReadable, Clock::now() + timeout) != 0;
}

void TcpSocket::close() noexcept {
    if (socket_ == net::kNoSocket) {
        return;
    }
    // Our side first; then what the server still sends is read and dropped until it ends its
    // side too, so that no unread byte turns the close into a reset.
    if (net::shutdownSending(socket_)) {
        const Clock::time_point deadline = Clock::now() + kOrderlyCloseWait;
        char chunk[kReceiveChunkBytes];
        int error = 0;
        while (pollUntil(socket_, net::kReadable, deadline) != 0 &&
               net::receiveSome(socket_, chunk, sizeof chunk, error) > 0) {
        }
    }
    net::closeSocket(socket_); // nothing is left to report a failing close to
    socket_ = net::kNoSocket;
}

} // namespace serial
