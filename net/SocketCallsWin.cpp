/*
 * Maps the same socket layer onto Winsock, whose errors come from WSAGetLastError() instead of
 * errno. Lookup and socket creation both start Winsock first, so either may be the first call of
 * the program. After that a connection takes the usual path: start the connect, poll until
 * writable, read the outcome. The non-blocking mode set when the socket is made is what keeps the
 * later calls from waiting.
 */
#include "net/SocketCalls.h"
#include "system/SystemText.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace net::sockets {

namespace {

// kNoSocket, -1, becomes INVALID_SOCKET in this cast, since both have every bit set.
SOCKET handleOf(Socket socket) {
    return static_cast<SOCKET>(socket);
}

} // namespace

// Winsock is started once, before its first call, and stays up until the program ends.
void AddressListDeleter::operator()(addrinfo* list) const {
    ::freeaddrinfo(list);
}

AddressList lookUpStreamAddresses(const std::string& host, int port, int& lookupResult) {
    // getaddrinfo is itself a Winsock call and fails until WSAStartup has run.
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

void prepareSockets() {
    // A function-local static is initialised once even when threads arrive together, so later
    // calls cost only a check. A failed start is not reported here; the next Winsock call fails
    // with its own code.
    static const bool started = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

Socket openNonBlocking(const addrinfo& address, int& error) {
    prepareSockets();
    // Plain socket() cannot take WSA_FLAG_NO_HANDLE_INHERIT, hence WSASocketW; the overlapped flag
    // is what socket() sets by itself.
    const SOCKET socket =
        ::WSASocketW(address.ai_family, address.ai_socktype, address.ai_protocol, nullptr, 0,
                     WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) {
        error = ::WSAGetLastError();
        return kNoSocket;
    }
    u_long nonBlocking = 1;
    if (::ioctlsocket(socket, FIONBIO, &nonBlocking) != 0) {
        // Fetched before closesocket(), which may replace the thread's last error.
        error = ::WSAGetLastError();
        ::closesocket(socket);
        return kNoSocket;
    }
    return static_cast<Socket>(socket);
}

bool startConnect(Socket socket, const addrinfo& address, int& error) {
    if (::connect(handleOf(socket), address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0) {
        return true;
    }
    error = ::WSAGetLastError();
    // error holds WSAEWOULDBLOCK although the result is true, so callers must go by the return
    // value.
    return error == WSAEWOULDBLOCK; // under way
}

int connectOutcome(Socket socket) {
    int result = 0;
    int length = sizeof result;
    if (::getsockopt(handleOf(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&result),
                     &length) != 0) {
        return ::WSAGetLastError();
    }
    return result;
}

int sendAtOnce(Socket socket) {
    const BOOL on = TRUE;
    return ::setsockopt(handleOf(socket), IPPROTO_TCP, TCP_NODELAY,
                        reinterpret_cast<const char*>(&on), sizeof on) == 0
               ? 0
               : ::WSAGetLastError();
}

short pollSocket(Socket socket, short what, int timeoutMs) {
    WSAPOLLFD entry{handleOf(socket),
                    static_cast<SHORT>(((what & kReadable) != 0 ? POLLRDNORM : 0) |
                                       ((what & kWritable) != 0 ? POLLWRNORM : 0)),
                    0};
    // Zero is a timeout and a negative result a failed poll; both come back as 0, and the caller's
    // deadline ends the wait.
    if (::WSAPoll(&entry, 1, timeoutMs) <= 0) {
        return 0;
    }
    // A refused connect or a reset is seen by the next call, so it counts as ready.
    const bool failed = (entry.revents & (POLLERR | POLLHUP)) != 0;
    // POLLERR and POLLHUP are reported without being asked for; either one gives 3, both readiness
    // bits, whatever was requested.
    return static_cast<short>(((entry.revents & POLLRDNORM) != 0 || failed ? kReadable : 0) |
                              ((entry.revents & POLLWRNORM) != 0 || failed ? kWritable : 0));
}

long long sendSome(Socket socket, const char* bytes, std::size_t count, int& error) {
    // Winsock takes the length as an int, so count must fit one.
    const int taken = ::send(handleOf(socket), bytes, static_cast<int>(count), 0);
    error = taken == SOCKET_ERROR ? ::WSAGetLastError() : 0;
    return taken == SOCKET_ERROR ? -1 : taken;
}

long long receiveSome(Socket socket, char* bytes, std::size_t count, int& error) {
    // There is no per-call flag for not waiting, as POSIX code has in MSG_DONTWAIT; the FIONBIO
    // mode from openNonBlocking() makes this return at once.
    const int received = ::recv(handleOf(socket), bytes, static_cast<int>(count), 0);
    error = received == SOCKET_ERROR ? ::WSAGetLastError() : 0;
    return received == SOCKET_ERROR ? -1 : received;
}

bool shutdownSending(Socket socket) {
    return ::shutdown(handleOf(socket), SD_SEND) == 0;
}

void closeSocket(Socket socket) {
    ::closesocket(handleOf(socket));
}

bool wouldBlock(int error) {
    return error == WSAEWOULDBLOCK;
}

bool interrupted(int error) {
    return error == WSAEINTR;
}

int timedOutError() {
    return WSAETIMEDOUT;
}

int connectionEndedError() {
    return WSAECONNRESET;
}

int unreachableError() {
    return WSAEHOSTUNREACH;
}

// Winsock's lookup errors are Winsock codes with texts of the system's own.
std::string lookupErrorText(int lookupResult, int& systemError) {
    // Staying 0 makes TcpSocket::connect() report a host that cannot be found, with this text
    // inside, instead of a plain system error.
    systemError = 0;
    return sys::systemErrorText(lookupResult);
}

} // namespace net::sockets
