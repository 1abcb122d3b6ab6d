/*
 * Makes and runs one TCP connection over the non-blocking socket calls, turning their error codes
 * into EComError. connect() looks the host up and tries its addresses in turn under one deadline;
 * send() and receive() then move what the system takes or holds at that moment, and waitReadable()
 * is where a caller waits for data. Waits go through pollUntil(), which rides out interruptions.
 * close() runs before each connect and on destruction, and leaves socket_ at kNoSocket.
 */
#include "net/TcpSocket.h"

#include "net/SocketCalls.h"
#include "system/SystemText.h"
#include "text/Translate.h"

#include <algorithm>
#include <memory>

namespace net {

namespace {

using Clock = std::chrono::steady_clock;

/// How long close() waits for the server to end its side after ours.
constexpr std::chrono::milliseconds kOrderlyCloseWait{250};
constexpr std::size_t kReceiveChunkBytes = 4096;

// Never negative, since poll takes a negative timeout as waiting forever. Fractions are cut off:
// 0.6 ms left gives 0.
int millisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

/// Polls the socket, going on after an interruption until the deadline; the readiness seen,
/// 0 once the deadline has passed.
short pollUntil(sockets::Socket socket, short what, Clock::time_point deadline) {
    // An interruption 100 ms into a 250 ms wait makes pollSocket return 0 early; the next round
    // then waits for the 150 ms that remain. A deadline already past still gets one poll without
    // waiting, so data that is there is seen.
    for (;;) {
        const int left = millisecondsLeft(deadline);
        if (const short ready = sockets::pollSocket(socket, what, left); ready != 0) {
            return ready;
        }
        // Testing left as well ends the loop in the last fraction of a millisecond, which would
        // otherwise be spent polling without a pause.
        if (left == 0 || Clock::now() >= deadline) {
            return 0;
        }
    }
}

/// Closes the socket and hands back none, keeping the error that made it fail.
sockets::Socket failedWith(sockets::Socket socket, int code, int& errorNumber) {
    errorNumber = code;
    sockets::closeSocket(socket);
    return sockets::kNoSocket;
}

/// A non-blocking socket connected to one address within the deadline, or none with
/// errorNumber.
sockets::Socket connectOne(const addrinfo& address, Clock::time_point deadline, int& errorNumber) {
    const sockets::Socket socket = sockets::openNonBlocking(address, errorNumber);
    if (socket == sockets::kNoSocket) {
        return sockets::kNoSocket;
    }
    if (int error = 0; !sockets::startConnect(socket, address, error)) {
        return failedWith(socket, error, errorNumber);
    }
    // Writable means only that the attempt is over: a refused connect ends this wait too, and
    // connectOutcome() tells the two apart.
    if (pollUntil(socket, sockets::kWritable, deadline) == 0) {
        return failedWith(socket, sockets::timedOutError(), errorNumber);
    }
    if (const int outcome = sockets::connectOutcome(socket); outcome != 0) {
        return failedWith(socket, outcome, errorNumber);
    }
    if (const int error = sockets::sendAtOnce(socket); error != 0) {
        return failedWith(socket, error, errorNumber);
    }
    return socket;
}

} // namespace

// endpoint_ is built from the member address_, as the parameter has been moved from; address_ must
// therefore stay declared before endpoint_.
TcpSocket::TcpSocket(std::string deviceName, NetAddress address)
    : deviceName_(std::move(deviceName)), address_(std::move(address)),
      endpoint_(endpointText(address_)) {}

// May take up to kOrderlyCloseWait while the server ends its side.
TcpSocket::~TcpSocket() {
    close();
}

// Always throws, so send() can end in it without a return value. The code travels in the exception
// beside its text.
void TcpSocket::fail(int errorNumber, serial::PortOperation operation) const {
    throw serial::EComError(endpoint_ + ": " + sys::systemErrorText(errorNumber), errorNumber,
                            deviceName_, operation);
}

void TcpSocket::connect(std::chrono::milliseconds timeout) {
    // Drops an earlier connection first, so a failed connect leaves the socket closed and not on
    // the old connection.
    close();
    int lookup = 0;
    const sockets::AddressList addresses =
        sockets::lookUpStreamAddresses(address_.host, address_.port, lookup);
    if (lookup != 0) {
        int systemError = 0;
        // Comes straight after the lookup because on POSIX it may read errno, which the string
        // building below could change.
        const std::string why = sockets::lookupErrorText(lookup, systemError);
        if (systemError != 0) {
            fail(systemError, serial::PortOperation::Resolve);
        }
        throw serial::EComError(
            endpoint_ + ": " +
                text::fill(text::translate("NetPort", "cannot find the host %1 (%2)"),
                           {address_.host, why}),
            0, deviceName_, serial::PortOperation::Resolve);
    }
    // One deadline covers all addresses, so the attempts together keep to the timeout. The lookup
    // above is not counted. If the first address uses up the 3000 ms, the next gets only a poll
    // without waiting.
    const Clock::time_point deadline = Clock::now() + timeout;
    // Reported as it stands only when the list is empty; otherwise each failed address overwrites
    // it and the last error is the one thrown.
    int errorNumber = sockets::unreachableError();
    for (const addrinfo* address = addresses.get(); address != nullptr;
         address = sockets::nextAddress(*address)) {
        const Clock::time_point started = Clock::now();
        socket_ = connectOne(*address, deadline, errorNumber);
        if (socket_ != sockets::kNoSocket) {
            // Covers the successful address alone, without the lookup or failed attempts before
            // it. It is cut to whole milliseconds, so a 0.4 ms connect counts as 0.
            roundTrip_ =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
            return;
        }
    }
    if (errorNumber == sockets::timedOutError()) {
        throw serial::EComError(
            endpoint_ + ": " +
                text::fill(
                    text::translate("NetPort", "no answer within %1 s (%2)"),
                    {std::to_string(timeout.count() / 1000), sys::systemErrorText(errorNumber)}),
            errorNumber, deviceName_, serial::PortOperation::Open);
    }
    fail(errorNumber, serial::PortOperation::Open);
}

// May take only part of bytes, or 0 when the system's queue is full; the caller must offer the
// rest again.
std::size_t TcpSocket::send(std::string_view bytes) {
    int error = 0;
    const long long taken = sockets::sendSome(socket_, bytes.data(), bytes.size(), error);
    if (taken >= 0) {
        return static_cast<std::size_t>(taken);
    }
    if (sockets::wouldBlock(error)) {
        return 0;
    }
    fail(error, serial::PortOperation::Write);
}

// Gathers what has arrived without waiting, up to kMaxReceiveBytes; anything beyond stays in the
// socket for the next call. peerClosed is only ever set to true, so the caller must start it at
// false.
std::string TcpSocket::receive(bool& peerClosed) {
    std::string bytes;
    char chunk[kReceiveChunkBytes];
    while (bytes.size() < kMaxReceiveBytes) {
        int error = 0;
        const std::size_t room = std::min(sizeof chunk, kMaxReceiveBytes - bytes.size());
        const long long received = sockets::receiveSome(socket_, chunk, room, error);
        if (received > 0) {
            bytes.append(chunk, static_cast<std::size_t>(received));
            continue;
        }
        // room is at least 1 inside this loop, so a count of 0 can only mean that the server has
        // ended its side.
        if (received == 0) {
            peerClosed = true;
            return bytes;
        }
        if (sockets::interrupted(error)) {
            continue;
        }
        if (sockets::wouldBlock(error)) {
            return bytes;
        }
        // A reset loses nothing that came before it: the server's last words are among them.
        if (!bytes.empty() && sys::errorKind(error) == sys::ErrorKind::ConnectionEnded) {
            peerClosed = true;
            return bytes;
        }
        // A reset comes here only when this call has gathered nothing, so no received bytes are
        // lost to the exception.
        fail(error, serial::PortOperation::Read);
    }
    return bytes;
}

// True also when the server has ended the connection; the receive() that follows tells which it
// was.
bool TcpSocket::waitReadable(std::chrono::milliseconds timeout) {
    return pollUntil(socket_, sockets::kReadable, Clock::now() + timeout) != 0;
}

void TcpSocket::close() noexcept {
    if (socket_ == sockets::kNoSocket) {
        return;
    }
    // Our side first; then what the server still sends is read and dropped until it ends its
    // side too, so that no unread byte turns the close into a reset.
    if (sockets::shutdownSending(socket_)) {
        // Set once for the whole drain, so a server that keeps sending cannot hold the close
        // beyond 250 ms.
        const Clock::time_point deadline = Clock::now() + kOrderlyCloseWait;
        char chunk[kReceiveChunkBytes];
        int error = 0;
        while (pollUntil(socket_, sockets::kReadable, deadline) != 0 &&
               sockets::receiveSome(socket_, chunk, sizeof chunk, error) > 0) {
        }
    }
    sockets::closeSocket(socket_); // nothing is left to report a failing close to
    // Makes a second close() do nothing; the system may already have given the old number to
    // another socket.
    socket_ = sockets::kNoSocket;
}

} // namespace net
