/*
 * Turns a network port text into a protocol, host and port, and writes such an address back as
 * HOST:PORT. The scheme prefix alone decides whether a text counts as a network port, so a
 * malformed address is still claimed here and then refused with a reason. Parsing takes off the
 * scheme, splits host from port, then checks the host before the number. No state is kept between
 * calls, and no name is looked up.
 */
#include "net/NetAddress.h"

#include "serial/ComError.h"
#include "text/Translate.h"
#include "text/Visible.h"

#include <QtGlobal>
#include <cerrno>
#include <charconv>

namespace net {

namespace {

constexpr std::string_view kRawScheme = "socket://";
constexpr std::string_view kRfc2217Scheme = "rfc2217://";

std::optional<NetProtocol> protocolOf(std::string_view text) {
    if (text.starts_with(kRawScheme)) {
        return NetProtocol::Raw;
    }
    if (text.starts_with(kRfc2217Scheme)) {
        return NetProtocol::Rfc2217;
    }
    return std::nullopt;
}

// Callers pass what marked with QT_TRANSLATE_NOOP, which only registers the string; the
// translation happens here, in the same "NetPort" context.
[[noreturn]] void refuse(const std::string& text, NetProtocol protocol, const char* what) {
    const std::string_view scheme = protocol == NetProtocol::Raw ? kRawScheme : kRfc2217Scheme;
    const std::string form(scheme);
    throw serial::EComError(
        text::visible(text) + ": " +
            text::fill(text::translate("NetPort", "%1; expected %2HOST:PORT, e.g. "
                                                  "%2192.168.1.20:3001 or "
                                                  "%2[fd00::20]:3001"),
                       {text::translate("NetPort", what), form}),
        EINVAL, text, serial::PortOperation::Open);
}

std::optional<std::uint16_t> portNumber(std::string_view digits) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars takes no sign or leading space and stops at the first non-digit, so the end check
    // refuses "3001x"; a value too large for unsigned comes back as an error.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
        value == 0 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

} // namespace

bool isNetPortText(std::string_view text) {
    return protocolOf(text).has_value();
}

NetAddress parseNetAddress(const std::string& text) {
    const std::optional<NetProtocol> protocol = protocolOf(text);
    if (!protocol) {
        throw serial::EComError(text::visible(text) + ": not a network port", EINVAL, text,
                                serial::PortOperation::Open);
    }
    std::string_view rest(text);
    rest.remove_prefix(*protocol == NetProtocol::Raw ? kRawScheme.size() : kRfc2217Scheme.size());
    std::string_view host;
    std::string_view port;
    if (rest.starts_with('[')) {
        const auto close = rest.find(']');
        // With the bracket last, substr yields an empty string, not an exception, so "[fd00::7]"
        // is refused here too. Past this check close + 2 is at most the length.
        if (close == std::string_view::npos || rest.substr(close + 1, 1) != ":") {
            refuse(text, *protocol,
                   QT_TRANSLATE_NOOP("NetPort",
                                     "an IPv6 address needs its closing bracket and a port"));
        }
        host = rest.substr(1, close - 1);
        port = rest.substr(close + 2);
    } else {
        // Splitting at the last colon leaves any others in the host: "fd00::20:3001" gives
        // "fd00::20", refused below since its port would be ambiguous.
        const auto colon = rest.rfind(':');
        if (colon == std::string_view::npos) {
            refuse(text, *protocol, QT_TRANSLATE_NOOP("NetPort", "the port number is missing"));
        }
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (host.find(':') != std::string_view::npos) {
            refuse(text, *protocol,
                   QT_TRANSLATE_NOOP("NetPort", "an IPv6 address goes in brackets"));
        }
    }
    if (host.empty()) {
        refuse(text, *protocol, QT_TRANSLATE_NOOP("NetPort", "the host is missing"));
    }
    if (host.find_first_of("/ ") != std::string_view::npos) {
        refuse(text, *protocol,
               QT_TRANSLATE_NOOP("NetPort", "the host name holds a character no host name has"));
    }
    const std::optional<std::uint16_t> number = portNumber(port);
    if (!number) {
        refuse(text, *protocol,
               QT_TRANSLATE_NOOP("NetPort", "the port must be a number from 1 to 65535"));
    }
    return {*protocol, std::string(host), *number};
}

std::string endpointText(const NetAddress& address) {
    // Parsing strips the brackets, so a colon in the host is what marks IPv6: "fd00::7" with 3001
    // becomes "[fd00::7]:3001".
    const bool ipv6 = address.host.find(':') != std::string::npos;
    return (ipv6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

} // namespace net
