#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {

/// How bytes travel to a serial server.
enum class NetProtocol {
    Raw,     ///< socket://HOST:PORT: the bytes as they are, over TCP
    Rfc2217, ///< rfc2217://HOST:PORT: Telnet with the COM-PORT-OPTION
};

/// A serial device behind a server on the network.
struct NetAddress {
    NetProtocol protocol = NetProtocol::Raw;
    /// A host name or an IP address, an IPv6 one without its brackets.
    std::string host;
    std::uint16_t port = 0;
    bool operator==(const NetAddress&) const = default;
};

/// Whether the port text names a device on the network (socket:// or rfc2217://), well formed
/// or not.
bool isNetPortText(std::string_view text);

/// The address in a network port text. Throws EComError (naming text, with the form it
/// expected) when text starts like one but is no HOST:PORT with a port from 1 to 65535; an IPv6
/// address goes in brackets: rfc2217://[fd00::7]:3001.
NetAddress parseNetAddress(const std::string& text);

/// HOST:PORT as errors name it, an IPv6 address in brackets.
std::string endpointText(const NetAddress& address);

} // namespace net
