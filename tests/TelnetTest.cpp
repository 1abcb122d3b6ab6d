// The Telnet stream parser, the RFC 2217 session and the network port texts, without a network.
#include "net/Telnet.h"

#include "net/NetAddress.h"
#include "net/Rfc2217.h"
#include "serial/ComError.h"

#include <gtest/gtest.h>

namespace {

using namespace serial;
using namespace net;
using namespace net::telnet;

// Takes ints so a row can mix characters with protocol bytes above 127. Each value is pushed on
// its own, so a 0 in the list stays in the string instead of ending it.
std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (const int value : values) {
        text.push_back(static_cast<char>(value));
    }
    return text;
}

// One row: wire is what the parser is fed, data and events what must come out. The number in each
// PlacedEvent is the offset in data at which the event stood: with "a", WILL 3, "b", DONT 1 the
// two events sit at 1 and 2.
struct ParseCase {
    const char* name;
    std::string wire;
    std::string data;
    std::vector<PlacedEvent> events;
};

// Shared by the whole-stream test and the byte-by-byte test, so a row added here is checked both
// ways.
const std::vector<ParseCase>& parseCases() {
    // Strings holding a NUL need the explicit length, as a plain literal would end at it. Inside a
    // subnegotiation 255 255 yields one 255, 255 240 ends it, and 255 before another byte is
    // dropped while that byte is kept: 1 255 7 2 becomes 1 7 2.
    static const std::vector<ParseCase> cases = {
        {"plain data", std::string("ab\r\n\0c", 6), std::string("ab\r\n\0c", 6), {}},
        {"doubled 0xFF is one data byte",
         bytes({'a', 255, 255, 'b', 255, 255}),
         bytes({'a', 255, 'b', 255}),
         {}},
        {"negotiations between data",
         bytes({'a', 255, 251, 3, 'b', 255, 254, 1}),
         "ab",
         {{1, Negotiation{Verb::Will, 3}}, {2, Negotiation{Verb::Dont, 1}}}},
        {"subnegotiation with a doubled 0xFF in its payload",
         bytes({'x', 255, 250, 44, 101, 0, 255, 255, 75, 255, 240, 'y'}),
         "xy",
         {{1, Subnegotiation{44, bytes({101, 0, 255, 75})}}}},
        {"other commands",
         bytes({255, 241, 'z', 255, 249}),
         "z",
         {{0, Command{241}}, {1, Command{249}}}},
        {"a stray byte after IAC inside a subnegotiation stays payload",
         bytes({255, 250, 44, 1, 255, 7, 2, 255, 240}),
         "",
         {{0, Subnegotiation{44, bytes({1, 7, 2})}}}},
        {"an unfinished command yields nothing yet", bytes({'q', 255, 250, 44, 1}), "q", {}},
    };
    return cases;
}

TEST(TelnetParser, SplitsTheStreamIntoDataAndEvents) {
    for (const ParseCase& c : parseCases()) {
        // A fresh parser for each row, since the unfinished row leaves its parser in the middle of
        // a subnegotiation.
        StreamParser parser;
        const Received received = parser.feed(c.wire);
        EXPECT_EQ(received.data, c.data) << c.name;
        EXPECT_EQ(received.events, c.events) << c.name;
    }
}

// The network cuts the stream anywhere: byte by byte, the same data and events come out.
TEST(TelnetParser, GivesTheSameResultWhereverTheStreamIsCut) {
    for (const ParseCase& c : parseCases()) {
        // One parser lives through all the pieces of a row: a command split between two feeds is
        // completed only from the state it carries over.
        StreamParser parser;
        std::string data;
        std::vector<Event> events;
        for (const char byte : c.wire) {
            // The view points at the loop variable, so the parser has to copy whatever it needs
            // after this call.
            Received piece = parser.feed(std::string_view(&byte, 1));
            data += piece.data;
            for (PlacedEvent& placed : piece.events) {
                // Only the event is kept. The offsets in the table count through the data of one
                // single feed and don't fit one-byte pieces.
                events.push_back(std::move(placed.event));
            }
        }
        std::vector<Event> whole;
        for (const PlacedEvent& placed : c.events) {
            whole.push_back(placed.event);
        }
        EXPECT_EQ(data, c.data) << c.name;
        EXPECT_EQ(events, whole) << c.name;
    }
}

// The payload is cut at the limit, but the subnegotiation is still reported, and its end is still
// found: the surplus bytes don't leak into the data, which is just "after".
TEST(TelnetParser, CutsAnOverlongSubnegotiationAndGoesOn) {
    StreamParser parser;
    const std::string wire =
        bytes({255, 250, 44}) + std::string(100000, 'p') + bytes({255, 240}) + "after";
    const Received received = parser.feed(wire);
    ASSERT_EQ(received.events.size(), 1u);
    const auto& sub = std::get<Subnegotiation>(received.events[0].event);
    EXPECT_EQ(sub.payload.size(), StreamParser::kMaxPayloadBytes);
    EXPECT_EQ(received.data, "after");
}

TEST(TelnetEncoding, DoublesEvery0xFFOfDataAndPayload) {
    EXPECT_EQ(escapeData(bytes({1, 255, 13, 255, 255})),
              bytes({1, 255, 255, 13, 255, 255, 255, 255}));
    EXPECT_EQ(escapeData(""), "");
    // Only the 255 in the payload is doubled; the ones that open and close the frame stay single,
    // or the receiver would read them as data.
    EXPECT_EQ(subnegotiation(44, bytes({1, 255})), bytes({255, 250, 44, 1, 255, 255, 255, 240}));
    EXPECT_EQ(negotiation(Verb::Do, 0), bytes({255, 253, 0}));
}

// ---- The RFC 2217 session ----------------------------------------------------------------

/// What ser2net 4.3 sends when a client connects to a telnet(rfc2217) port.
const std::string kSer2netOpening = bytes(
    {255, 251, 3, 255, 253, 3, 255, 251, 1, 255, 254, 1, 255, 253, 0, 255, 251, 0, 255, 253, 44});

// The first payload byte is the command, the rest its value. A baud rate goes as four bytes,
// highest first: 0, 0, 0x4B, 0 is 75 * 256 = 19200.
std::string comPort(std::initializer_list<int> payload) {
    return subnegotiation(44, bytes(payload));
}

/// 19200 baud, 8 data bits, no parity, one stop bit, no flow control, then both buffers purged.
const std::string kDoserLineRequests = comPort({1, 0, 0, 0x4B, 0}) + comPort({2, 8}) +
                                       comPort({3, 1}) + comPort({4, 1}) + comPort({5, 1}) +
                                       comPort({12, 3});

TEST(Rfc2217Session, AsksForBinaryAndSuppressGoAheadBothWaysAndOffersTheComPortOption) {
    Rfc2217Session session(kDoserLine);
    // 251 is WILL and 253 is DO: options 0 and 3 are both offered and asked for, while 44 is only
    // offered.
    EXPECT_EQ(session.greeting(),
              bytes({255, 251, 0, 255, 251, 3, 255, 251, 44, 255, 253, 0, 255, 253, 3}));
}

TEST(Rfc2217Session, SetsTheDoserLineOnceTheServerTakesTheComPortOption) {
    Rfc2217Session session(kDoserLine);
    // Called for its effect: the session then takes the server's DO and WILL for these options as
    // answers and doesn't reply to them.
    session.greeting();
    const Rfc2217Session::Step step = session.received(kSer2netOpening);
    // ECHO is refused; everything else ser2net sends answers our own requests.
    EXPECT_EQ(step.reply, negotiation(Verb::Dont, 1) + kDoserLineRequests);
    EXPECT_EQ(step.data, "");
    EXPECT_TRUE(session.comPortAgreed());
    EXPECT_FALSE(session.settled()); // the purge is not answered yet
    // The same requests again change nothing and so get no answer: no negotiation loops.
    EXPECT_EQ(session.received(kSer2netOpening).reply, negotiation(Verb::Dont, 1));
}

TEST(Rfc2217Session, RefusesOptionsItDoesNotKnow) {
    struct Case {
        std::string request;
        std::string reply;
    };
    // The two directions of an option are separate: the greeting offers 44 on our side, yet the
    // server's WILL 44 is refused. A DONT or WONT for something already off gets no answer.
    const Case cases[] = {
        {negotiation(Verb::Do, 24), negotiation(Verb::Wont, 24)},   // terminal type
        {negotiation(Verb::Will, 5), negotiation(Verb::Dont, 5)},   // status
        {negotiation(Verb::Will, 44), negotiation(Verb::Dont, 44)}, // the server's own COM port
        {negotiation(Verb::Dont, 24), ""},                          // off already
        {negotiation(Verb::Wont, 5), ""},
    };
    for (const Case& c : cases) {
        Rfc2217Session session(kDoserLine);
        session.greeting();
        EXPECT_EQ(session.received(c.request).reply, c.reply);
    }
}

TEST(Rfc2217Session, GoesOnWithoutTheComPortOptionWhenTheServerRefusesIt) {
    Rfc2217Session session(kDoserLine);
    session.greeting();
    const Rfc2217Session::Step step = session.received(negotiation(Verb::Dont, 44) + "data");
    EXPECT_EQ(step.reply, "");
    EXPECT_EQ(step.data, "data");
    // No purge was sent, so there is no answer to wait for; comPortAgreed() tells this outcome
    // from a line that was set.
    EXPECT_TRUE(session.settled());
    EXPECT_FALSE(session.comPortAgreed());
}

TEST(Rfc2217Session, MarksWhatCameBeforeThePurgeAnswerAsStale) {
    Rfc2217Session session(kDoserLine);
    session.greeting();
    // The server's consent makes the session send its line requests, the purge among them, before
    // the answers below arrive.
    session.received(negotiation(Verb::Do, 44));
    const Rfc2217Session::Step step =
        session.received("old" + comPort({101, 0, 0, 0x4B, 0}) + comPort({112, 3}) + "new");
    EXPECT_EQ(step.data, "oldnew");
    // Stale bytes are counted, not removed: of the six in "oldnew" the first three came before the
    // purge answer, and the caller has to skip them.
    EXPECT_EQ(step.staleBytes, 3u);
    EXPECT_TRUE(session.settled());
}

TEST(Rfc2217Session, Passes0xFFThroughBothWays) {
    Rfc2217Session session(kDoserLine);
    session.greeting();
    std::string all;
    for (int value = 0; value < 256; ++value) {
        all.push_back(static_cast<char>(value));
    }
    // The outgoing bytes are fed back as if the server had sent them. 255 comes last, so if it
    // weren't doubled it would be held as an unfinished command and the data would be one byte
    // short.
    EXPECT_EQ(session.received(Rfc2217Session::outgoing(all)).data, all);
}

// ---- Port texts --------------------------------------------------------------------------

TEST(NetAddress, ReadsHostAndPortOfBothKinds) {
    struct Case {
        std::string text;
        NetAddress address;
        std::string endpoint;
    };
    // Ports 1 and 65535 are the ends of the range. The brackets around an IPv6 host are taken off
    // in the address and put back in the endpoint text, where they part its colons from the
    // port's.
    const Case cases[] = {
        {"socket://192.168.1.20:3001",
         {NetProtocol::Raw, "192.168.1.20", 3001},
         "192.168.1.20:3001"},
        {"rfc2217://doser-pi.local:65535",
         {NetProtocol::Rfc2217, "doser-pi.local", 65535},
         "doser-pi.local:65535"},
        {"rfc2217://[fd00::20]:1", {NetProtocol::Rfc2217, "fd00::20", 1}, "[fd00::20]:1"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(isNetPortText(c.text)) << c.text;
        const NetAddress address = parseNetAddress(c.text);
        EXPECT_EQ(address, c.address) << c.text;
        EXPECT_EQ(endpointText(address), c.endpoint) << c.text;
    }
}

// Ports 0 and 65536 lie just outside the range, and an IPv6 host without brackets is refused
// because its last colon can't be told from the port's.
TEST(NetAddress, RefusesMalformedTextsSayingWhatItExpects) {
    for (const std::string text :
         {"socket://host", "socket://:3001", "socket://host:0", "socket://host:65536",
          "socket://host:30x1", "socket://host:", "rfc2217://::1:3001", "rfc2217://[::1]3001",
          "rfc2217://[::1:3001", "rfc2217://host/path:3001", "rfc2217://"}) {
        try {
            parseNetAddress(text);
            ADD_FAILURE() << text << " was taken";
        } catch (const EComError& error) {
            EXPECT_EQ(error.operation, PortOperation::Open) << text;
            // The error names the whole text as it was given, not only the part that failed.
            EXPECT_EQ(error.deviceName, text);
            EXPECT_NE(std::string(error.what()).find("HOST:PORT"), std::string::npos) << text;
        }
    }
}

TEST(NetAddress, LeavesDevicePathsToTheSerialPort) {
    for (const std::string text :
         {"/dev/ttyUSB0", "/tmp/socket://x:1", "COM3", "", "rfc2217:/x:1"}) {
        EXPECT_FALSE(isNetPortText(text)) << text;
    }
}

} // namespace
