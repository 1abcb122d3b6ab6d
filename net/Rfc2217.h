#pragma once

#include "net/Telnet.h"
#include "serial/LineSettings.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace net {

/// The client's side of a Telnet connection to a serial server with the COM-PORT-OPTION
/// (RFC 2217), without any transport: bytes from the server go in, the data for the reader and
/// the answers to send come out. It asks for BINARY and SUPPRESS-GO-AHEAD both ways and offers
/// COM-PORT-OPTION; once the server takes that, it sets the line and purges the server's
/// buffers, as a local port discards its queues on open. Every other option is refused. A
/// server need not answer every request: nothing here waits for an answer.
class Rfc2217Session {
public:
    explicit Rfc2217Session(const serial::LineSettings& line) : line_(line) {}

    /// The requests that open the session.
    std::string greeting();

    struct Step {
        /// The data bytes received, 0xFF single again.
        std::string data;
        /// What to send back to the server now (answers, the line settings).
        std::string reply;
        /// How many of data's leading bytes the device sent before the server purged its
        /// buffers: stale, like what a local port discards on open. 0 without a purge answer.
        std::size_t staleBytes = 0;
    };
    Step received(std::string_view bytes);

    /// Data as it goes to the server: 0xFF doubled.
    static std::string outgoing(std::string_view data) { return telnet::escapeData(data); }

    /// True once there is nothing more to wait for after connecting: the server answered the
    /// purge, or refused the COM-PORT-OPTION.
    bool settled() const { return purgeAnswered_ || comPort_.local == State::No; }
    bool comPortAgreed() const { return comPort_.local == State::Yes; }
    /// Whether the server has sent any Telnet command yet: a raw port never does.
    bool heardTelnet() const { return heardTelnet_; }

private:
    enum class State { No, WantYes, Yes };
    /// Our side and the server's side of one option.
    struct Option {
        State local = State::No;
        State remote = State::No;
    };

    void negotiated(const telnet::Negotiation& negotiation, std::string& reply);
    Option* known(std::uint8_t option);
    static bool wantedOnServerSide(std::uint8_t option);
    void subnegotiated(const telnet::Subnegotiation& sub, std::size_t dataBefore, Step& step);
    std::string lineRequests() const;

    serial::LineSettings line_;
    telnet::StreamParser parser_;
    Option binary_;
    Option suppressGoAhead_;
    Option comPort_;
    bool purgeAnswered_ = false;
    bool heardTelnet_ = false;
};

} // namespace net
