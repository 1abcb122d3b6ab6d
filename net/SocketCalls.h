#pragma once

// The few socket calls a network port makes, as each system spells them: BSD sockets on POSIX
// (SocketCallsPosix.cpp), Winsock on Windows (SocketCallsWin.cpp). Errors are the system's codes
// (errno, WSAGetLastError), for sys::systemErrorText and sys::errorKind.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct addrinfo;

namespace net::sockets {

/// A socket descriptor, or a Winsock SOCKET; kNoSocket when there is none.
using Socket = std::intptr_t;
inline constexpr Socket kNoSocket = -1;

/// What pollSocket waits for and reports.
enum Readiness : short { kReadable = 1, kWritable = 2 };

/// Readies the system's sockets before the first lookup (Winsock must be started); idempotent.
void prepareSockets();

/// The stream addresses of host for port, first to try first.
struct AddressListDeleter {
    void operator()(addrinfo* list) const;
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;
/// Looks the host up; on failure the list is empty and lookupResult is the lookup's error, for
/// lookupErrorText.
AddressList lookUpStreamAddresses(const std::string& host, int port, int& lookupResult);
/// The address after address in its list, or null.
const addrinfo* nextAddress(const addrinfo& address);

/// A non-blocking stream socket for address, not inherited by child programs; kNoSocket with
/// error set when the system refuses.
Socket openNonBlocking(const addrinfo& address, int& error);
/// Starts connecting; true when connected or under way, else false with error set.
bool startConnect(Socket socket, const addrinfo& address, int& error);
/// The outcome of a connect that was under way once the socket turned writable: 0 or the error.
int connectOutcome(Socket socket);
/// Sends each byte as soon as it is written (Nagle's delay off); 0 or the error.
int sendAtOnce(Socket socket);

/// Waits up to timeoutMs for what (kReadable, kWritable); the readiness seen, 0 on timeout.
/// An interruption counts as a timeout the caller's deadline covers.
short pollSocket(Socket socket, short what, int timeoutMs);

/// Sends what the system takes now, without a signal for a connection the server has ended;
/// the count, or -1 with error set (wouldBlock when the queue is full).
long long sendSome(Socket socket, const char* bytes, std::size_t count, int& error);
/// Receives what has arrived; the count, 0 once the server has ended its side, or -1 with
/// error set (wouldBlock when nothing has arrived).
long long receiveSome(Socket socket, char* bytes, std::size_t count, int& error);

/// Ends our sending side; true when the system took it.
bool shutdownSending(Socket socket);
void closeSocket(Socket socket);

bool wouldBlock(int error);
bool interrupted(int error);
/// The codes this layer makes up itself: a connect that did not finish in time, a connection
/// the server ended, and no address to try at all.
int timedOutError();
int connectionEndedError();
int unreachableError();

/// The text of a host lookup's failure; systemError becomes the system's code when the lookup
/// failed in the system rather than in the name service (it stays 0 otherwise).
std::string lookupErrorText(int lookupResult, int& systemError);

} // namespace net::sockets
