// Naming a device by what it is (usb:VID:PID[:SERIAL], auto) against tables of the ports a
// system might report, what a listed port shows of itself, and the spellings of a COM port.
#include "ports/PortChoice.h"

#include "ports/ComPortName.h"
#include "ports/DefaultPort.h"
#include "ports/PortInfo.h"

#include <gtest/gtest.h>
#include <optional>

using ports::PortChoiceError;
using ports::PortInfo;
using ports::PortRefusal;
using ports::PortTextKind;

namespace {

// An empty node means that the path is itself the device node. A node given apart makes the path a
// second name, and two entries with the same node are then one device.
PortInfo usb(const std::string& path, std::uint16_t vendor, std::uint16_t product,
             const std::string& serialNumber, const std::string& node = {}) {
    return {path, node.empty() ? path : node, "USB UART", "Maker", serialNumber, vendor, product};
}

// A port with no texts and no USB identity: vendor and product keep their empty values, so the
// tests expect auto to pass it over and describe() to give nothing.
PortInfo plain(const std::string& path) {
    return {path, path, "", "", "", {}, {}};
}

// Adapters A and B share 0403:6001 and differ only in path and serial number, so the two ids alone
// cannot choose between them. The CH340 has no serial number and is told apart by its ids.
const PortInfo kFtdiA = usb("/dev/ttyUSB0", 0x0403, 0x6001, "A901S44C");
const PortInfo kFtdiAById = usb("/dev/serial/by-id/usb-FTDI-A901S44C", 0x0403, 0x6001, "A901S44C",
                                "/dev/ttyUSB0"); // the same adapter under its stable name
const PortInfo kFtdiB = usb("/dev/ttyUSB1", 0x0403, 0x6001, "B77");
const PortInfo kCh340 = usb("/dev/ttyUSB2", 0x1a86, 0x7523, "");
const PortInfo kBoardUart = plain("/dev/ttyAMA0");

// A row expects one of two outcomes: with chosen set, choosePort returns that path; without it,
// choosePort throws a PortChoiceError carrying refusal and candidates. The defaults let a row that
// expects a path stop after chosen.
struct ChoiceRow {
    const char* name;
    std::string text;
    std::vector<PortInfo> present;
    std::optional<std::string> chosen;            // nothing: refused
    PortRefusal refusal = PortRefusal::NoneFound; // when refused
    std::vector<std::string> candidates = {};     // when refused
};

// Keeps order and duplicates, so candidates listed in the wrong order, or one device listed twice,
// fail the comparison.
std::vector<std::string> pathsOf(const std::vector<PortInfo>& ports) {
    std::vector<std::string> paths;
    for (const PortInfo& port : ports) {
        paths.push_back(port.path);
    }
    return paths;
}

} // namespace

TEST(PortChoice, NamesTheOneMatchingDeviceOrRefusesWithTheCandidates) {
    // Five entries but four devices, three of them USB adapters: kFtdiAById repeats kFtdiA's node.
    // It stands after kFtdiA, and the name expected for that adapter is the one listed first,
    // /dev/ttyUSB0.
    const std::vector<PortInfo> all = {kFtdiA, kFtdiB, kCh340, kBoardUart, kFtdiAById};
    const ChoiceRow rows[] = {
        {"a path is used as it is, present or not", "/dev/ttyUSB9", {}, "/dev/ttyUSB9"},
        {"usb: one match", "usb:1a86:7523", all, "/dev/ttyUSB2"},
        {"usb: without leading zeros", "usb:403:6001:B77", all, "/dev/ttyUSB1"},
        {"usb: hexadecimal in capitals", "usb:1A86:7523", all, "/dev/ttyUSB2"},
        {"usb: the serial number picks one of two alike", "usb:0403:6001:A901S44C", all,
         "/dev/ttyUSB0"},
        {"usb: one adapter under two names is one device",
         "usb:0403:6001",
         {kFtdiA, kFtdiAById, kBoardUart},
         "/dev/ttyUSB0"},
        {"usb: two alike without a serial number",
         "usb:0403:6001",
         all,
         std::nullopt,
         PortRefusal::SeveralFound,
         {"/dev/ttyUSB0", "/dev/ttyUSB1"}},
        {"usb: no match lists every device present",
         "usb:0403:6015",
         {kCh340, kBoardUart},
         std::nullopt,
         PortRefusal::NoneFound,
         {"/dev/ttyUSB2", "/dev/ttyAMA0"}},
        {"usb: serial number of none",
         "usb:0403:6001:NOPE",
         {kFtdiA},
         std::nullopt,
         PortRefusal::NoneFound,
         {"/dev/ttyUSB0"}},
        {"usb: nothing present", "usb:0403:6001", {}, std::nullopt, PortRefusal::NoneFound, {}},
        {"usb: malformed", "usb:ftdi", all, std::nullopt, PortRefusal::Malformed, {}},
        {"usb: product missing", "usb:0403", all, std::nullopt, PortRefusal::Malformed, {}},
        {"usb: five digits", "usb:04030:6001", all, std::nullopt, PortRefusal::Malformed, {}},
        {"usb: empty serial number",
         "usb:0403:6001:",
         all,
         std::nullopt,
         PortRefusal::Malformed,
         {}},
        {"auto: the one adapter beside a board's own port",
         "auto",
         {kBoardUart, kCh340},
         "/dev/ttyUSB2"},
        {"auto: one adapter under two names", "auto", {kFtdiA, kFtdiAById}, "/dev/ttyUSB0"},
        {"auto: several adapters",
         "auto",
         all,
         std::nullopt,
         PortRefusal::SeveralFound,
         {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2"}},
        {"auto: no adapter, only a board's port",
         "auto",
         {kBoardUart},
         std::nullopt,
         PortRefusal::NoneFound,
         {"/dev/ttyAMA0"}},
        {"auto: nothing at all", "auto", {}, std::nullopt, PortRefusal::NoneFound, {}},
    };
    for (const ChoiceRow& row : rows) {
        // The rows share the same assertions, so a failure can be told apart only by the name this
        // adds to its message.
        SCOPED_TRACE(row.name);
        try {
            const std::string chosen = ports::choosePort(row.text, row.present);
            // Reached only when nothing was thrown. It has to be an ASSERT because the next line
            // dereferences the optional; a failure here ends the test, and later rows are not
            // tried.
            ASSERT_TRUE(row.chosen.has_value()) << "chose " << chosen;
            EXPECT_EQ(chosen, *row.chosen);
        } catch (const PortChoiceError& error) {
            // The same check from the other side: a refusal where a path was expected ends the
            // test with the error's own text.
            ASSERT_FALSE(row.chosen.has_value()) << error.what();
            EXPECT_EQ(error.refusal(), row.refusal) << error.what();
            // SeveralFound carries the devices that matched, each once: usb:0403:6001 against all
            // five entries gives ttyUSB0 and ttyUSB1, without A's by-id name. NoneFound carries
            // the ports that were present, and Malformed carries none.
            EXPECT_EQ(pathsOf(error.candidates()), row.candidates);
            EXPECT_EQ(error.portText(), row.text);
        }
    }
}

TEST(PortChoice, TellsPathsFromNamesOfWhatADeviceIs) {
    EXPECT_EQ(ports::portTextKind("/dev/ttyUSB0"), PortTextKind::Path);
    EXPECT_EQ(ports::portTextKind("usb:0403:6001"), PortTextKind::Usb);
    EXPECT_EQ(ports::portTextKind("auto"), PortTextKind::Auto);
    // Only the bare word asks for a choice, so a device file that is really called auto can still
    // be named with a folder in front.
    EXPECT_EQ(ports::portTextKind("./auto"), PortTextKind::Path);
    EXPECT_EQ(ports::portTextKind(""), PortTextKind::Path);
}

TEST(PortChoice, AsksForThePresentPortsOnlyForANameOfWhatADeviceIs) {
    int asked = 0;
    // The ports are handed over as a function rather than a list, which lets the count show
    // whether a listing was made at all.
    const auto present = [&asked] {
        ++asked;
        return std::vector<PortInfo>{kCh340};
    };
    // A path is used as it stands, even though this one is not among the ports present() would
    // give, so no listing is needed.
    EXPECT_EQ(ports::connectionFor("/dev/ttyUSB5", present).device, "/dev/ttyUSB5");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(ports::connectionFor("auto", present).device, "/dev/ttyUSB2");
    EXPECT_EQ(asked, 1);
}

// The connection keeps the text it was chosen by beside the device the open uses, so that what
// the user named can still be told after the choice (a calibration's record names it).
TEST(PortChoice, AConnectionCarriesTheTextItWasChosenByToTheOpen) {
    const auto present = [] { return std::vector<PortInfo>{kCh340}; };
    // Each row is both input and expected result: its portText goes in, and the whole connection
    // must come back equal. A path and a socket address are their own device; auto is the one text
    // here that turns into another.
    const ports::Connection rows[] = {
        {"/dev/ttyUSB5", "/dev/ttyUSB5"},
        {"auto", "/dev/ttyUSB2"},
        {"socket://doser:4001", "socket://doser:4001"},
    };
    for (const ports::Connection& row : rows) {
        EXPECT_EQ(ports::connectionFor(row.portText, present), row) << row.portText;
    }
}

TEST(PortInfo, DescribesWhatIsKnownAndNamesTheAdapterByItsIdentity) {
    EXPECT_EQ(ports::describe(kFtdiA), "USB UART, Maker, A901S44C, 0403:6001");
    // A missing serial number takes its comma with it, and the ids are written as four lower-case
    // hexadecimal digits each, after the texts.
    EXPECT_EQ(ports::describe(kCh340), "USB UART, Maker, 1a86:7523");
    EXPECT_EQ(ports::describe(kBoardUart), "");
    EXPECT_EQ(ports::usbPortText(kFtdiA), "usb:0403:6001:A901S44C");
    EXPECT_EQ(ports::usbPortText(kCh340), "usb:1a86:7523");
    // Without USB ids there is nothing to name the port by, so the result is empty rather than a
    // usb: text with gaps.
    EXPECT_EQ(ports::usbPortText(kBoardUart), "");
    // Every name the list shows for an adapter finds that adapter again.
    for (const PortInfo& port : {kFtdiA, kFtdiB, kCh340}) {
        // The round trip depends on the serial number being part of the name: usb:0403:6001 alone
        // would be refused here, with A and B both present. The CH340's ids suffice because it is
        // the only one of its kind in the list.
        EXPECT_EQ(ports::choosePort(ports::usbPortText(port), {kFtdiA, kFtdiB, kCh340}), port.path);
    }
}

// Off macOS, where the Doser's adapter has no fixed name, the default is a device that is there.
TEST(DefaultPort, IsTheFirstPortOfferedOrNoneWhenNoneIs) {
    const struct {
        const char* name;
        std::vector<PortInfo> offered;
        std::string port;
    } rows[] = {
        {"none offered", {}, ""},
        {"one", {kCh340}, "/dev/ttyUSB2"},
        {"the first of several, as listed", {kBoardUart, kFtdiA, kFtdiAById}, "/dev/ttyAMA0"},
    };
    // Unlike auto, the default takes the first entry whatever it is: the board's own port wins
    // over the adapters listed after it. An empty list gives an empty text, not an error.
    for (const auto& row : rows) {
        EXPECT_EQ(ports::defaultPort(row.offered), row.port) << row.name;
    }
}

// What Windows users type or paste for a COM port: each names the port by its one name, and
// nothing else is taken for a COM port.
TEST(ComPortName, EverySpellingOfAComPortNamesItAndNoOtherTextDoes) {
    // Case, blanks around the text, one colon at the end and a device prefix make no difference,
    // and in a descriptive text the last brackets count. The number runs from 1 to 256 without
    // leading zeros: COM256 names a port, while COM0, COM07 and COM257 do not.
    const std::pair<const char*, std::optional<std::string>> rows[] = {
        {"COM7", "COM7"},
        {"com7", "COM7"},
        {"Com7", "COM7"},
        {"COM7:", "COM7"},
        {"\\\\.\\COM7", "COM7"},
        {"\\\\.\\com7", "COM7"},
        {"\\\\?\\COM7", "COM7"},
        {"\\\\.\\COM7:", "COM7"},
        {"USB Serial Port (COM7)", "COM7"},
        {"Silicon Labs CP210x USB to UART Bridge (COM12)", "COM12"},
        {"Port (with brackets) (COM3)", "COM3"},
        {"  COM7  ", "COM7"},
        {"COM10", "COM10"},
        {"COM256", "COM256"},
        {"\\\\.\\COM123", "COM123"},
        {"COM1", "COM1"},
        {"COM0", std::nullopt},
        {"COM07", std::nullopt},
        {"COM257", std::nullopt},
        {"COM1000", std::nullopt},
        {"COM", std::nullopt},
        {"COM7a", std::nullopt},
        {"COM-7", std::nullopt},
        {"COM7::", std::nullopt},
        {"LPT1", std::nullopt},
        {"USB Serial Port", std::nullopt},
        {"USB Serial Port (LPT1)", std::nullopt},
        {"/dev/ttyUSB0", std::nullopt},
        {"\\\\.\\pipe\\COM7", std::nullopt},
        {"usb:0403:6001", std::nullopt},
        {"socket://COM7:3001", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : rows) {
        // The quotes in the message make the blanks around a text, and the empty text, visible
        // when a row fails.
        EXPECT_EQ(ports::comPortName(text), expected) << '"' << text << '"';
    }
}
