/*
 * Speaks the client's half of the Telnet negotiation and, once the server accepts COM-PORT-OPTION,
 * produces the requests that set its line. Received bytes go through the parser, whose events are
 * handled in order: negotiations move the per-option states and append to the step's reply, and a
 * subnegotiation can mark the purge as answered. Nothing is sent from here, so the caller must put
 * greeting() and each reply on the wire. greeting() has to come first, since settled() reads a
 * COM-PORT-OPTION state of No as a refusal.
 */
#include "net/Rfc2217.h"

namespace net {

namespace {

using telnet::Verb;

// COM-PORT-OPTION commands, client to server; the server answers with the code + 100.
constexpr std::uint8_t kSetBaudRate = 1;
constexpr std::uint8_t kSetDataSize = 2;
constexpr std::uint8_t kSetParity = 3;
constexpr std::uint8_t kSetStopSize = 4;
constexpr std::uint8_t kSetControl = 5;
constexpr std::uint8_t kPurgeData = 12;
constexpr std::uint8_t kServerAnswerOffset = 100;

// Parity, stop size and flow control use the protocol's own numbers, in which 0 asks for the
// current setting instead of changing it.
constexpr std::uint8_t kParityNone = 1;
constexpr std::uint8_t kParityOdd = 2;
constexpr std::uint8_t kParityEven = 3;
constexpr std::uint8_t kOneStopBit = 1;
constexpr std::uint8_t kTwoStopBits = 2;
constexpr std::uint8_t kNoFlowControl = 1;
constexpr std::uint8_t kPurgeBothBuffers = 3;

// The payload is the command code followed by its value. Both are counted strings, so zero bytes
// inside a value survive.
std::string comPortCommand(std::uint8_t command, std::string_view value) {
    return telnet::subnegotiation(telnet::kComPortOption,
                                  std::string(1, static_cast<char>(command)) + std::string(value));
}

std::string oneByte(std::uint8_t value) {
    return std::string(1, static_cast<char>(value));
}

// Most significant byte first: 115200 is 0x0001C200 and gives 00 01 C2 00. Each cast keeps the low
// eight bits of the shifted value.
std::string bigEndian32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::uint8_t parityCode(serial::Parity parity) {
    switch (parity) {
    case serial::Parity::paNone:
        return kParityNone;
    case serial::Parity::paOdd:
        return kParityOdd;
    case serial::Parity::paEven:
        return kParityEven;
    }
    // Reached only by a value outside the enumerators; with no default case, a compiler can warn
    // when a new enumerator is left out.
    return kParityNone;
}

} // namespace

std::string Rfc2217Session::greeting() {
    std::string requests;
    for (const std::uint8_t option :
         {telnet::kBinary, telnet::kSuppressGoAhead, telnet::kComPortOption}) {
        // WantYes records that our WILL is on its way, so the server's DO is taken as the answer
        // and not met with a second WILL. known() cannot return null for these three options.
        known(option)->local = State::WantYes;
        requests += telnet::negotiation(Verb::Will, option);
    }
    for (const std::uint8_t option : {telnet::kBinary, telnet::kSuppressGoAhead}) {
        known(option)->remote = State::WantYes;
        requests += telnet::negotiation(Verb::Do, option);
    }
    return requests;
}

Rfc2217Session::Step Rfc2217Session::received(std::string_view bytes) {
    telnet::Received parsed = parser_.feed(bytes);
    Step step;
    step.data = std::move(parsed.data);
    // Once set it stays set, as later calls may bring data alone.
    heardTelnet_ = heardTelnet_ || !parsed.events.empty();
    for (const telnet::PlacedEvent& placed : parsed.events) {
        if (const auto* negotiation = std::get_if<telnet::Negotiation>(&placed.event)) {
            negotiated(*negotiation, step.reply);
        } else if (const auto* sub = std::get_if<telnet::Subnegotiation>(&placed.event)) {
            // dataBefore places the event within the data of this same call, which lets a purge
            // answer separate old bytes from new ones.
            subnegotiated(*sub, placed.dataBefore, step);
        }
        // Other commands (NOP, GO-AHEAD, BREAK) mean nothing to a serial line here.
    }
    return step;
}

Rfc2217Session::Option* Rfc2217Session::known(std::uint8_t option) {
    switch (option) {
    case telnet::kBinary:
        return &binary_;
    case telnet::kSuppressGoAhead:
        return &suppressGoAhead_;
    case telnet::kComPortOption:
        return &comPort_;
    default:
        return nullptr;
    }
}

// COM-PORT-OPTION is ours to offer; the server has none to give us.
bool Rfc2217Session::wantedOnServerSide(std::uint8_t option) {
    return option == telnet::kBinary || option == telnet::kSuppressGoAhead;
}

// Each request is answered only when it changes the option's state, so two peers that both
// follow this rule never loop.
void Rfc2217Session::negotiated(const telnet::Negotiation& negotiation, std::string& reply) {
    const std::uint8_t code = negotiation.option;
    Option* option = known(code);
    switch (negotiation.verb) {
    case Verb::Do:
        if (option == nullptr) {
            reply += telnet::negotiation(Verb::Wont, code);
        } else if (option->local != State::Yes) {
            // After greeting() the state is WantYes and the DO needs no answer; from No the server
            // has asked unprompted and gets a WILL.
            if (option->local == State::No) {
                reply += telnet::negotiation(Verb::Will, code);
            }
            option->local = State::Yes;
            // The line goes out on the change to Yes, so a repeated DO does not send it again,
            // while a DONT followed by a DO does.
            if (code == telnet::kComPortOption) {
                reply += lineRequests();
            }
        }
        return;
    case Verb::Dont:
        if (option != nullptr && option->local != State::No) {
            // From WantYes the DONT turns down our offer and needs no answer. For COM-PORT-OPTION
            // the No that follows makes settled() true.
            if (option->local == State::Yes) {
                reply += telnet::negotiation(Verb::Wont, code);
            }
            option->local = State::No;
        }
        return;
    case Verb::Will:
        if (option == nullptr || !wantedOnServerSide(code)) {
            reply += telnet::negotiation(Verb::Dont, code);
        } else if (option->remote != State::Yes) {
            if (option->remote == State::No) {
                reply += telnet::negotiation(Verb::Do, code);
            }
            option->remote = State::Yes;
        }
        return;
    case Verb::Wont:
        if (option != nullptr && option->remote != State::No) {
            if (option->remote == State::Yes) {
                reply += telnet::negotiation(Verb::Dont, code);
            }
            option->remote = State::No;
        }
        return;
    }
}

void Rfc2217Session::subnegotiated(const telnet::Subnegotiation& sub, std::size_t dataBefore,
                                   Step& step) {
    if (sub.option != telnet::kComPortOption || sub.payload.empty()) {
        return;
    }
    // The server's answers to the line settings and its notices of line and modem state change
    // nothing here: the line is set once, and no handshake line is watched.
    if (static_cast<std::uint8_t>(sub.payload[0]) == kPurgeData + kServerAnswerOffset) {
        purgeAnswered_ = true;
        // With 10 data bytes ahead of the answer and 5 after it, this is 10. A later purge answer
        // in the same call replaces the count.
        step.staleBytes = dataBefore;
    }
}

// The line, then the purge: the server applies them in order, before any data that follows.
std::string Rfc2217Session::lineRequests() const {
    // Any setting other than sb2 goes out as one stop bit.
    const std::uint8_t stopBits =
        line_.stopBits == serial::StopBits::sb2 ? kTwoStopBits : kOneStopBit;
    return comPortCommand(kSetBaudRate, bigEndian32(static_cast<std::uint32_t>(
                                            serial::bitsPerSecond(line_.baudRate)))) +
           comPortCommand(kSetDataSize, oneByte(static_cast<std::uint8_t>(
                                            serial::dataBitCount(line_.dataBits)))) +
           comPortCommand(kSetParity, oneByte(parityCode(line_.parity))) +
           comPortCommand(kSetStopSize, oneByte(stopBits)) +
           comPortCommand(kSetControl, oneByte(kNoFlowControl)) +
           comPortCommand(kPurgeData, oneByte(kPurgeBothBuffers));
}

} // namespace net
