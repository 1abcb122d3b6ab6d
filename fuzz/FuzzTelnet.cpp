// Any bytes as what a serial server sends on a Telnet connection. The parser never crashes; cut
// into pieces anywhere it gives the same data and events as in one piece; the RFC 2217 session
// passes on exactly the parser's data, answers with commands only and never more than a few
// bytes for each request received (no negotiation loop); and any data, escaped, parses back to
// itself.
#include "net/Rfc2217.h"
#include "net/Telnet.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace net;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

struct Parsed {
    std::string data;
    std::vector<telnet::PlacedEvent> events; // placed in the whole data
};

/// Feeds the stream in pieces of pieceBytes, 0 meaning all at once.
Parsed parseInPieces(std::string_view stream, std::size_t pieceBytes) {
    telnet::StreamParser parser;
    Parsed parsed;
    const std::size_t step = pieceBytes == 0 ? stream.size() + 1 : pieceBytes;
    for (std::size_t at = 0; at < stream.size(); at += step) {
        telnet::Received piece = parser.feed(stream.substr(at, step));
        for (telnet::PlacedEvent& placed : piece.events) {
            placed.dataBefore += parsed.data.size();
            parsed.events.push_back(std::move(placed));
        }
        parsed.data += piece.data;
    }
    return parsed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t pieceBytes = data[0] % 8 + 1;
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

    const Parsed whole = parseInPieces(stream, 0);
    const Parsed pieces = parseInPieces(stream, pieceBytes);
    require(pieces.data == whole.data, "cut into pieces, the stream gives other data");
    require(pieces.events == whole.events, "cut into pieces, the stream gives other events");
    require(whole.data.size() <= stream.size(), "more data came out than went in");

    Rfc2217Session session(serial::kDoserLine);
    session.greeting();
    std::string sessionData;
    std::string replies;
    for (std::size_t at = 0; at < stream.size(); at += pieceBytes) {
        Rfc2217Session::Step step = session.received(stream.substr(at, pieceBytes));
        require(step.staleBytes <= step.data.size(), "more stale bytes than data");
        sessionData += step.data;
        replies += step.reply;
    }
    require(sessionData == whole.data, "the session passes on other data than the parser");
    const Parsed answered = parseInPieces(replies, 0);
    require(answered.data.empty(), "the session's answers hold data");
    // At most a three-byte answer for each three-byte request, plus the line settings each
    // time the server takes the COM-PORT-OPTION.
    Rfc2217Session probe(serial::kDoserLine);
    probe.greeting();
    const std::size_t lineBytes =
        probe.received(telnet::negotiation(telnet::Verb::Do, telnet::kComPortOption)).reply.size();
    require(replies.size() <= stream.size() / 3 * (3 + lineBytes),
            "the session answers out of proportion");

    const std::string escaped = telnet::escapeData(stream);
    require(parseInPieces(escaped, pieceBytes).data == stream, "escaped data parses to other data");
    require(parseInPieces(escaped, 0).events.empty(), "escaped data parses to events");
    return 0;
}
