/*
 * Takes a received Telnet stream apart one byte at a time and builds the escaped bytes for the
 * other direction. The state, the pending verb and the half-built subnegotiation stay in the
 * parser between feeds, so a command may be cut at any byte, while data and events go into a fresh
 * result for each feed. The builders at the end keep no state.
 */
#include "net/Telnet.h"

namespace net::telnet {

Received StreamParser::feed(std::string_view bytes) {
    Received out;
    for (const char c : bytes) {
        takeByte(static_cast<std::uint8_t>(c), out);
    }
    return out;
}

void StreamParser::takeByte(std::uint8_t byte, Received& out) {
    // The position is the data size at this moment: for 'a', 'b', 255, 241, 'c' the event carries
    // 2 and the data ends as "abc".
    const auto emit = [&out](Event event) {
        out.events.push_back({out.data.size(), std::move(event)});
    };
    switch (state_) {
    case State::Data:
        if (byte == kIac) {
            state_ = State::Iac;
        } else {
            out.data.push_back(static_cast<char>(byte));
        }
        return;
    case State::Iac:
        // Set first because a doubled 0xFF and a two-byte command both end here; the branches that
        // need more bytes overwrite it.
        state_ = State::Data;
        if (byte == kIac) {
            out.data.push_back(static_cast<char>(kIac));
        } else if (byte >= kWill) {
            // 255 was taken above, so verb_ holds 251 to 254, each an enumerator of Verb when it
            // is cast later.
            verb_ = byte;
            state_ = State::Verb;
        } else if (byte == kSb) {
            state_ = State::SbOption;
        } else {
            emit(Command{byte});
        }
        return;
    case State::Verb:
        state_ = State::Data;
        emit(Negotiation{static_cast<Verb>(verb_), byte});
        return;
    case State::SbOption:
        sub_ = Subnegotiation{byte, {}};
        state_ = State::SbPayload;
        return;
    case State::SbPayload:
        if (byte == kIac) {
            state_ = State::SbIac;
        } else {
            takeSubnegotiationByte(byte);
        }
        return;
    case State::SbIac:
        if (byte == kSe) {
            state_ = State::Data;
            emit(std::move(sub_));
            sub_ = {};
        } else {
            // IAC IAC is a 0xFF of the payload; anything else after IAC is not allowed inside a
            // subnegotiation, and is kept as payload rather than lost with the rest of it.
            state_ = State::SbPayload;
            takeSubnegotiationByte(byte);
        }
        return;
    }
}

void StreamParser::takeSubnegotiationByte(std::uint8_t byte) {
    // Bytes past the limit are dropped but the states go on, so the closing IAC SE is still found
    // and the cut payload still emitted.
    if (sub_.payload.size() < kMaxPayloadBytes) {
        sub_.payload.push_back(static_cast<char>(byte));
    }
}

std::string escapeData(std::string_view data) {
    std::string wire;
    wire.reserve(data.size());
    for (const char c : data) {
        wire.push_back(c);
        if (static_cast<std::uint8_t>(c) == kIac) {
            wire.push_back(c);
        }
    }
    return wire;
}

std::string negotiation(Verb verb, std::uint8_t option) {
    return {static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

std::string subnegotiation(std::uint8_t option, std::string_view payload) {
    std::string wire = {static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(option)};
    // A bare 0xFF followed by 0xF0 in the payload would end it early. Option 44 with payload 01 FF
    // goes out as FF FA 2C 01 FF FF FF F0.
    wire += escapeData(payload);
    wire += {static_cast<char>(kIac), static_cast<char>(kSe)};
    return wire;
}

} // namespace net::telnet
