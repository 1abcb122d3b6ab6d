#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

/// The Telnet protocol (RFC 854) as a serial server speaks it, without any transport: the
/// received stream is taken apart into data and commands, and the bytes to send are built.
namespace net::telnet {

constexpr std::uint8_t kIac = 255;
constexpr std::uint8_t kDont = 254;
constexpr std::uint8_t kDo = 253;
constexpr std::uint8_t kWont = 252;
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kSb = 250;
constexpr std::uint8_t kSe = 240;

// The options this program knows.
constexpr std::uint8_t kBinary = 0;
constexpr std::uint8_t kSuppressGoAhead = 3;
constexpr std::uint8_t kComPortOption = 44;

enum class Verb : std::uint8_t { Will = kWill, Wont = kWont, Do = kDo, Dont = kDont };

/// IAC WILL/WONT/DO/DONT option.
struct Negotiation {
    Verb verb;
    std::uint8_t option;
    bool operator==(const Negotiation&) const = default;
};

/// IAC SB option payload IAC SE, the payload's doubled 0xFF made single again.
struct Subnegotiation {
    std::uint8_t option;
    std::string payload;
    bool operator==(const Subnegotiation&) const = default;
};

/// Any other two-byte command (NOP, GO-AHEAD, BREAK, ...), by its code.
struct Command {
    std::uint8_t code;
    bool operator==(const Command&) const = default;
};

using Event = std::variant<Negotiation, Subnegotiation, Command>;

/// An event and the count of data bytes of the same feed that came before it.
struct PlacedEvent {
    std::size_t dataBefore;
    Event event;
    bool operator==(const PlacedEvent&) const = default;
};

/// What one piece of the received stream held.
struct Received {
    std::string data;
    std::vector<PlacedEvent> events;
};

/// Splits the received stream into data and events. Pure: what comes out depends only on the
/// bytes fed so far; a command split across two feeds is completed by the second.
class StreamParser {
public:
    /// A subnegotiation payload longer than this is cut to it: no server has reason to send more,
    /// and a broken one must not make us hold unbounded memory.
    static constexpr std::size_t kMaxPayloadBytes = 512;

    Received feed(std::string_view bytes);

private:
    enum class State { Data, Iac, Verb, SbOption, SbPayload, SbIac };

    void takeByte(std::uint8_t byte, Received& out);
    void takeSubnegotiationByte(std::uint8_t byte);

    State state_ = State::Data;
    std::uint8_t verb_ = 0;
    Subnegotiation sub_{};
};

/// Data as it goes on the wire: every 0xFF doubled.
std::string escapeData(std::string_view data);
/// IAC verb option.
std::string negotiation(Verb verb, std::uint8_t option);
/// IAC SB option payload IAC SE, 0xFF in the payload doubled.
std::string subnegotiation(std::uint8_t option, std::string_view payload);

} // namespace net::telnet
