/*
 * Checks the Windows side of the serial line, the system's error texts, the names of COM ports,
 * the advice for a refused port and the console's title. The line and timeout tests need no port:
 * they have a DCB or a COMMTIMEOUTS filled in and compare its fields. The advice is drawn from an
 * error built by hand, so no port has to be held by another program. One test does try to open a
 * port, under a number that is expected to be free, and the title test is skipped where there is
 * no console.
 */
#include "hints/Hints.h"
#include "ports/PortList.h"
#include "serial/ComError.h"
#include "serial/SerialPort.h"
#include "serial/SerialPortWin.h"
#include "system/Console.h"
#include "system/SystemText.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <windows.h>

namespace {

using serial::BaudRate;
using serial::DataBits;
using serial::Parity;
using serial::StopBits;

// A DCB as a driver might hand it over: every flow control on, so that the test sees each one
// switched off.
DCB busyDcb() {
    // Starts from zeros, so fBinary is off, and the rate, size, parity and stop bits set below all
    // differ from the Doser line's. A field that applyLine forgets therefore shows in the test.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = 9600;
    dcb.ByteSize = 7;
    dcb.Parity = MARKPARITY;
    dcb.StopBits = TWOSTOPBITS;
    dcb.fParity = TRUE;
    dcb.fOutxCtsFlow = TRUE;
    dcb.fOutxDsrFlow = TRUE;
    dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
    dcb.fDsrSensitivity = TRUE;
    dcb.fOutX = TRUE;
    dcb.fInX = TRUE;
    dcb.fNull = TRUE;
    dcb.fErrorChar = TRUE;
    dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    dcb.fAbortOnError = TRUE;
    dcb.XonLim = 123; // not the line's: stays
    return dcb;
}

TEST(CommState, TheDoserLineIs19200EightNoneOneWithoutFlowControl) {
    DCB dcb = busyDcb();
    serial::applyLine(dcb, serial::kDoserLine);
    EXPECT_EQ(dcb.BaudRate, 19200u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    // busyDcb left this off, so applyLine must have set it; Windows knows no other mode than
    // binary.
    EXPECT_TRUE(dcb.fBinary);
    EXPECT_FALSE(dcb.fParity);
    EXPECT_FALSE(dcb.fOutxCtsFlow);
    EXPECT_FALSE(dcb.fOutxDsrFlow);
    // ENABLE holds the line on, where HANDSHAKE would let the driver drop it as its input buffer
    // fills. The cast gives both sides of the comparison the same unsigned type.
    EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
    EXPECT_FALSE(dcb.fDsrSensitivity);
    EXPECT_FALSE(dcb.fOutX);
    EXPECT_FALSE(dcb.fInX);
    EXPECT_FALSE(dcb.fNull);
    EXPECT_FALSE(dcb.fErrorChar);
    EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));
    EXPECT_FALSE(dcb.fAbortOnError);
    EXPECT_EQ(dcb.XonLim, 123);
    EXPECT_EQ(dcb.DCBlength, sizeof dcb);
}

TEST(CommState, EveryRateSizeParityAndStopBitReachesTheDriver) {
    // A line as the program describes it, and the values the driver's structure must then hold.
    struct Case {
        serial::LineSettings line;
        DWORD rate;
        BYTE size;
        BYTE parity;
        BYTE stopBits;
    };
    // Between them the rows take each size from 5 to 8, no, odd and even parity, and one and two
    // stop bits.
    const Case cases[] = {
        {{BaudRate::br9600, DataBits::db5, Parity::paOdd, StopBits::sb2},
         9600,
         5,
         ODDPARITY,
         TWOSTOPBITS},
        {{BaudRate::br38400, DataBits::db6, Parity::paEven, StopBits::sb1},
         38400,
         6,
         EVENPARITY,
         ONESTOPBIT},
        {{BaudRate::br57600, DataBits::db7, Parity::paNone, StopBits::sb1},
         57600,
         7,
         NOPARITY,
         ONESTOPBIT},
        {{BaudRate::br115200, DataBits::db8, Parity::paEven, StopBits::sb2},
         115200,
         8,
         EVENPARITY,
         TWOSTOPBITS},
    };
    for (const Case& c : cases) {
        // A fresh one for each row, so that no value left by the row before can pass for this
        // one's.
        DCB dcb = busyDcb();
        serial::applyLine(dcb, c.line);
        EXPECT_EQ(dcb.BaudRate, c.rate);
        EXPECT_EQ(dcb.ByteSize, c.size);
        EXPECT_EQ(dcb.Parity, c.parity);
        EXPECT_EQ(dcb.StopBits, c.stopBits);
        // busyDcb switches the parity check on, so the row without parity shows that it is
        // switched off again; the odd and even rows need it on.
        EXPECT_EQ(static_cast<bool>(dcb.fParity), c.parity != NOPARITY);
    }
}

TEST(CommState, ReadsNeverWait) {
    const COMMTIMEOUTS timeouts = serial::nonWaitingTimeouts();
    // This value with both totals at 0 makes a read return at once with the bytes already
    // received, even if there are none.
    EXPECT_EQ(timeouts.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, 0u);
}

// Any other combination either never waits or waits for the whole buffer to fill.
TEST(CommState, AReadForTheFirstByteReturnsAtItOrAtItsTimeout) {
    // With the interval and the multiplier at MAXDWORD, Windows waits for a first byte only if the
    // constant lies above 0 and below MAXDWORD. So 0 is raised to 1 and MAXDWORD lowered by 1,
    // while 220 passes unchanged.
    const struct {
        std::uint32_t timeoutMs;
        DWORD constant;
    } cases[] = {{220, 220}, {0, 1}, {1, 1}, {MAXDWORD, MAXDWORD - 1}};
    for (const auto& c : cases) {
        const COMMTIMEOUTS timeouts = serial::firstByteTimeouts(c.timeoutMs);
        EXPECT_EQ(timeouts.ReadIntervalTimeout, MAXDWORD);
        EXPECT_EQ(timeouts.ReadTotalTimeoutMultiplier, MAXDWORD);
        EXPECT_EQ(timeouts.ReadTotalTimeoutConstant, c.constant) << c.timeoutMs;
        // The time limit is meant for reads and must not turn up in the writes.
        EXPECT_EQ(timeouts.WriteTotalTimeoutConstant, 0u);
    }
}

TEST(SystemErrors, AreTheSystemsOwnTextOrNamedByNumber) {
    // The system ends its messages with a line break, which would split the one-line errors these
    // texts are put into.
    EXPECT_EQ(sys::systemErrorText(ERROR_FILE_NOT_FOUND).find('\n'), std::string::npos);
    EXPECT_FALSE(sys::systemErrorText(ERROR_ACCESS_DENIED).empty());
    // A number the system has no text for is given in lower-case hexadecimal, without a prefix.
    EXPECT_EQ(sys::systemErrorText(0x7ABCDEF), "System error: 7abcdef");
}

TEST(SerialPort, AMissingPortFailsToOpenWithTheSystemsCode) {
    serial::SerialPort port;
    port.SetDeviceName("COM199");
    try {
        port.SetActive(true);
        // Reached only if no exception came; it records a failure and leaves the test.
        FAIL() << "COM199 opened";
    } catch (const serial::EComError& error) {
        EXPECT_EQ(error.operation, serial::PortOperation::Open);
        EXPECT_EQ(error.deviceName, "COM199");
        // Either code says that there is no such port, and the test takes both.
        EXPECT_TRUE(error.ErrorCode == ERROR_FILE_NOT_FOUND ||
                    error.ErrorCode == ERROR_PATH_NOT_FOUND)
            << error.ErrorCode;
    }
}

// Windows refuses a second opener of a COM port with "Access is denied": the advice names who
// may hold it, the ZelmFlash window too, which keeps its port open after Apply.
TEST(Hints, AComPortRefusedAsAccessDeniedNamesTheProgramsThatMayHoldIt) {
    const serial::EComError refused(sys::systemErrorText(ERROR_ACCESS_DENIED), ERROR_ACCESS_DENIED,
                                    "COM7", serial::PortOperation::Open);
    const std::vector<std::string> hints =
        hints::hintsFor(refused, hints::Activity::OpeningPort, hints::FrontEnd{});
    // Looks at each line by itself: words that a hint breaks over two lines are not found.
    const auto says = [&](const std::string& words) {
        return std::any_of(hints.begin(), hints.end(), [&](const std::string& line) {
            return line.find(words) != std::string::npos;
        });
    };
    EXPECT_TRUE(says("COM7")) << ::testing::PrintToString(hints);
    EXPECT_TRUE(says("the ZelmFlash window")) << ::testing::PrintToString(hints);
    EXPECT_TRUE(says("after Apply")) << ::testing::PrintToString(hints);
}

// What the port list and the settings hold is opened by the port's one name.
TEST(PortNames, AComPortIsOpenedByItsOneNameWhateverItsSpelling) {
    // A port's description gives the name in its brackets, and capitals, a closing colon and the
    // device prefix are evened out. A socket address is no COM port and comes back unchanged.
    const std::pair<const char*, const char*> rows[] = {
        {"USB Serial Port (COM7)", "COM7"}, {"com7", "COM7"}, {"COM7:", "COM7"},
        {"\\\\.\\COM12", "COM12"},          {"COM0", "COM0"}, {"socket://h:1", "socket://h:1"},
    };
    for (const auto& [text, name] : rows) {
        EXPECT_EQ(ports::localPortName(text), name) << text;
    }
}

/// The console's title; nothing when there is no console to ask.
std::optional<std::wstring> consoleTitle() {
    wchar_t title[1024] = {};
    ::SetLastError(ERROR_SUCCESS);
    // The call returns 0 for an empty title as well as for a failure. The last error, cleared just
    // before, tells the two apart, so an empty title comes back as an empty text and not as
    // nothing.
    if (::GetConsoleTitleW(title, sizeof title / sizeof title[0]) == 0 &&
        ::GetLastError() != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return title;
}

// The console's title names the upload while it runs, and is the user's own again after it.
TEST(ConsoleTitle, NamesTheUploadWhileItLivesAndGivesTheTitleBack) {
    const std::optional<std::wstring> before = consoleTitle();
    if (!before) {
        GTEST_SKIP() << "no console: error " << ::GetLastError();
    }
    {
        const sys::ConsoleTitle title("zelmflash-cli: uploading to COM7, Prüfstand");
        EXPECT_EQ(consoleTitle(), L"zelmflash-cli: uploading to COM7, Pr\u00fcfstand");
    }
    EXPECT_EQ(consoleTitle(), before);
}

} // namespace
