/*
 * Drives a SerialPort against a pseudo-terminal, so that opening, raw transfer, timed waits,
 * upload locking and error reports are checked without real hardware. Tests on the OpenPort
 * fixture start with a port already named, configured and opened; the others build their own port.
 * What the device sends goes into the terminal's input queue, which is shared by whoever has that
 * terminal open, so several tests wait until bytes are queued before they go on. Expected failures
 * are caught by errorOf and compared field by field.
 */
#include "serial/SerialPort.h"

#include "PtyDevice.h"
#include "TerminalInput.h"
#include "serial/ComError.h"
#include "serial/ReceiveText.h"
#include "system/SystemText.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <numeric>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using serial::EComError;
using serial::SerialPort;

namespace {

// Leaves the port closed: a caller still has to call SetActive(true). The name must be set before
// that, because an open port refuses a different one.
void configureLikeTheWindow(SerialPort& port, const std::string& device) {
    port.SetDeviceName(device);
    serial::useDoserLineSettings(port);
}

// Reads until count bytes arrived: FIONREAD may lag a write on the other side by microseconds.
std::string readAtLeast(SerialPort& port, std::size_t count) {
    // Each read is appended whole, so more than count bytes can come back. After five seconds the
    // bytes so far are returned, and the caller's comparison fails instead of the test hanging.
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
        got += port.ReadAnsiString();
        std::this_thread::sleep_for(1ms);
    }
    return got;
}

// The count includes ".", ".." and the descriptor opendir itself holds. These are the same in each
// call, so only the difference between two counts means anything.
int openDescriptorCount() {
    int count = 0;
    DIR* dir = ::opendir("/dev/fd"); // the process's own descriptors, on Linux and macOS
    while (::readdir(dir) != nullptr) {
        ++count;
    }
    ::closedir(dir);
    return count;
}

// Only an EComError is caught; another exception passes through and fails the test. Without an
// exception the failure is recorded but the test goes on, so an error with code -1, which no test
// expects, is returned.
template <typename Operation> EComError errorOf(Operation operation) {
    try {
        operation();
    } catch (const EComError& error) {
        return error;
    }
    ADD_FAILURE() << "no EComError was raised";
    return EComError("", -1);
}

std::string allByteValues() {
    std::string bytes(256, '\0');
    // Byte i of the string has the value i. Where char is signed, the count steps from 127 to
    // -128, which is the byte 0x80, and ends with -1, the byte 0xFF.
    std::iota(bytes.begin(), bytes.end(), '\0');
    return bytes;
}

// Each test gets its own terminal and a port already open on it. The port is declared after the
// device, so it is destroyed first, while the device still exists.
class OpenPort : public ::testing::Test {
protected:
    void SetUp() override {
        configureLikeTheWindow(port, device.path());
        port.SetActive(true);
    }
    PtyDevice device;
    SerialPort port;
};

} // namespace

TEST_F(OpenPort, EveryByteValuePassesUnchangedInBothDirections) {
    const std::string bytes = allByteValues();
    // Sent one at a time, so each value goes through WriteByte, among them those a terminal in its
    // usual mode acts on: 0x03, 0x0A, 0x0D, 0x11 and 0x13.
    for (int value = 0; value < 256; ++value) {
        port.WriteByte(static_cast<std::uint8_t>(value));
    }
    ASSERT_TRUE(device.waitForBytes(256));
    EXPECT_EQ(device.transcript(), bytes);

    device.send(bytes);
    EXPECT_EQ(readAtLeast(port, 256), bytes);
}

TEST_F(OpenPort, LineIsRawAt19200Baud8N1WithoutFlowControl) {
    // The settings belong to the terminal, not to a descriptor, so a second descriptor sees what
    // the port has set.
    termios tio{};
    ASSERT_EQ(::tcgetattr(::open(device.path().c_str(), O_RDWR | O_NOCTTY), &tio), 0);
    EXPECT_EQ(::cfgetispeed(&tio), B19200);
    EXPECT_EQ(::cfgetospeed(&tio), B19200);
    // A row passes when the masked bits equal expected: CS8 is compared within the whole CSIZE
    // field, and 0 demands that all bits of the mask are clear. The name only labels the report;
    // "IXON" also covers IXOFF and IXANY.
    struct FlagRow {
        const char* name;
        tcflag_t field;
        tcflag_t mask;
        tcflag_t expected;
    };
    const FlagRow rows[] = {
        {"CS8", tio.c_cflag, CSIZE, CS8},
        {"CREAD", tio.c_cflag, CREAD, CREAD},
        {"PARENB", tio.c_cflag, PARENB, 0u},
        {"CSTOPB", tio.c_cflag, CSTOPB, 0u},
        {"HUPCL", tio.c_cflag, HUPCL, 0u},
        {"CLOCAL", tio.c_cflag, CLOCAL, 0u},
        {"CRTSCTS", tio.c_cflag, CRTSCTS, 0u},
        {"IXON", tio.c_iflag, IXON | IXOFF | IXANY, 0u},
        {"ICRNL", tio.c_iflag, ICRNL | INLCR | IGNCR, 0u},
        {"ISTRIP", tio.c_iflag, ISTRIP | INPCK | PARMRK | IGNPAR | IGNBRK, 0u},
        {"OPOST", tio.c_oflag, OPOST | ONLCR | OCRNL | OFILL, 0u},
        {"ICANON", tio.c_lflag, ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN | NOFLSH,
         0u},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.field & row.mask, row.expected) << row.name;
    }
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
}

// The bytes are in the device's input queue before each open, so an open that discards them
// would show it.
TEST_F(OpenPort, OpenDiscardsWhatTheDeviceSentBeforeButReopeningAnOpenPortDoesNot) {
    // SetUp opened the port, so it must be closed for the next SetActive(true) to be a real open.
    port.SetActive(false);
    device.send("stale");
    ASSERT_TRUE(waitForTerminalInput(device.path(), 5)) << "the stale bytes never arrived";
    port.SetActive(true);
    EXPECT_EQ(port.ReadAnsiString(), "");

    device.send("kept");
    ASSERT_TRUE(waitForTerminalInput(device.path(), 4)) << "the kept bytes never arrived";
    port.SetActive(true);
    EXPECT_EQ(readAtLeast(port, 4), "kept");
}

TEST_F(OpenPort, DeviceNameCanOnlyBeRepeatedWhileOpen) {
    EXPECT_NO_THROW(port.SetDeviceName(device.path()));
    const EComError error = errorOf([&] { port.SetDeviceName("/dev/ttyS0"); });
    EXPECT_STREQ(error.what(), "Can't perform this operation on an open port");
    EXPECT_EQ(error.ErrorCode, 0);
    EXPECT_EQ(port.DeviceName(), device.path());
    EXPECT_TRUE(port.Active());
}

TEST(SerialPort, AWriteTheSystemTakesOnlyInPartIsReportedWithBothCounts) {
    // A device that reads nothing: a reader draining the terminal while the write runs could
    // let the system take the whole flood.
    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    SerialPort port;
    configureLikeTheWindow(port, name);
    port.SetActive(true);
    const std::string flood(1 << 20, 'x'); // far more than a terminal's output queue holds
    const EComError error = errorOf([&] { port.WriteAnsiString(flood); });
    port.SetActive(false);
    ::close(slave);
    ::close(master);
    EXPECT_EQ(error.ErrorCode, 0);
    const std::string message = error.what();
    // How much fits depends on the system's queue, so the sent count is left open; the wanted
    // count is 1 << 20 = 1048576.
    EXPECT_TRUE(message.starts_with("Write sent ")) << message;
    EXPECT_TRUE(message.ends_with(" instead of 1048576 bytes")) << message;
}

TEST_F(OpenPort, UnpluggedDeviceFailsWritesAndReadsWithTheSystemErrorAndPortStaysOpen) {
    device.unplug();
    const std::pair<std::function<void()>, serial::PortOperation> rows[] = {
        {[&] { port.WriteByte(0x7B); }, serial::PortOperation::Write},
        {[&] { port.ReadAnsiString(); }, serial::PortOperation::Read},
        {[&] { port.readWithin(60'000); }, serial::PortOperation::Read}};
    for (const auto& [operation, kind] : rows) {
        const EComError error = errorOf(operation);
        EXPECT_EQ(error.ErrorCode, EIO);
        EXPECT_EQ(error.what(), sys::systemErrorText(EIO));
        EXPECT_EQ(error.deviceName, device.path());
        EXPECT_EQ(error.operation, kind);
    }
    EXPECT_TRUE(port.Active());
}

// The wait ends with the first byte, however long it might have lasted; without one it lasts
// its whole time and returns nothing. What arrived before the call is returned at once.
TEST_F(OpenPort, ReadWithinReturnsAtTheFirstByteOrEmptyAfterItsTime) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::thread answer([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        device.send("\x06");
    });
    // The answer comes after about 50 ms of a wait of up to 60 s. The 30 s limit below lies
    // between the two, so a slow machine passes but a wait for the whole time fails.
    const std::string first = port.readWithin(60'000);
    answer.join();
    EXPECT_EQ(first, "\x06");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30)) << "it waited past the byte";

    const Clock::time_point silentStart = Clock::now();
    EXPECT_EQ(port.readWithin(50), "");
    EXPECT_GE(Clock::now() - silentStart, std::chrono::milliseconds(50));

    device.send("\x15\x06");
    // readWithin returns at the first byte, so both bytes need time to be queued, or the result
    // could be "\x15" alone.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(port.readWithin(60'000), "\x15\x06");
    EXPECT_FALSE(port.requestLowLatency()) << "a pseudo-terminal has no driver to ask";
}

TEST_F(OpenPort, ReceiveTextKeepsEveryByteAtItsPosition) {
    serial::ReceiveText rx;
    serial::receiveInto(port, rx);
    EXPECT_TRUE(rx.empty()); // nothing waiting: nothing appended

    // The length is given because the text starts with a zero byte and would otherwise end there.
    device.send(std::string("\x00\x06\x15\xff", 4));
    while (rx.size() < 4) {
        serial::receiveInto(port, rx);
    }
    ASSERT_EQ(rx.size(), 4u);
    EXPECT_EQ(rx.at(0), 0);
    EXPECT_EQ(rx.at(1), 6);
    EXPECT_EQ(rx.at(2), 21);
    EXPECT_EQ(rx.at(3), 255);
}

// Two ZelmFlash ports on one device, as two programs would hold it: opening stays shared, the
// upload lock does not.
TEST_F(OpenPort, OnlyOneUploadLockOnADeviceAtATime) {
    SerialPort second;
    configureLikeTheWindow(second, device.path());
    second.SetActive(true); // no exclusive use is claimed at open
    port.lockUpload();

    const EComError refused = errorOf([&] { second.lockUpload(); });
    EXPECT_EQ(refused.what(), "Another ZelmFlash upload is using " + device.path());
    EXPECT_EQ(refused.ErrorCode, EWOULDBLOCK);
    EXPECT_EQ(refused.operation, serial::PortOperation::Lock);
    EXPECT_EQ(refused.deviceName, device.path());
    EXPECT_TRUE(second.Active());
    second.WriteAnsiString("#150\r"); // a calibration takes no lock
    EXPECT_TRUE(device.waitForBytes(5));

    port.unlockUpload();
    EXPECT_NO_THROW(second.lockUpload());
    EXPECT_THROW(port.lockUpload(), EComError);
    second.SetActive(false); // closing ends the lock as well
    EXPECT_NO_THROW(port.lockUpload());
    port.unlockUpload();
    port.unlockUpload(); // nothing to release: nothing happens
}

// The queues of a device are shared by all who have it open: a second program opening the device
// while an upload waits for its reply must not discard that reply.
TEST_F(OpenPort, OpeningDuringAnotherUploadKeepsWhatTheDeviceSentItsUpload) {
    port.lockUpload();
    device.send(std::string{'\x06'}); // the boot loader's ACK, not read yet
    // Without this wait the byte might arrive after the second open, and the test would pass even
    // if that open emptied the queue.
    ASSERT_TRUE(waitForTerminalInput(device.path(), 1)) << "the ACK never arrived";

    SerialPort second;
    configureLikeTheWindow(second, device.path());
    second.SetActive(true);
    EXPECT_THROW(second.lockUpload(), EComError);

    EXPECT_EQ(readAtLeast(port, 1), std::string{'\x06'});
}

TEST(ClosedPort, RefusesReadsAndWritesWithoutChangingAnything) {
    SerialPort port;
    serial::ReceiveText rx;
    // Contents from before, to show that a refused receive neither clears nor adds to them.
    rx.append("x");
    const std::vector<std::function<void()>> operations = {
        [&] { port.WriteByte(1); }, [&] { port.WriteAnsiString("#150\r"); },
        [&] { serial::receiveInto(port, rx); }, [&] { port.lockUpload(); },
        [&] { port.readWithin(10); }};
    for (const auto& operation : operations) {
        const EComError error = errorOf(operation);
        EXPECT_STREQ(error.what(), "Can't perform this operation on a closed port");
        EXPECT_EQ(error.ErrorCode, 0);
    }
    EXPECT_EQ(rx.bytes(), "x");
    EXPECT_FALSE(port.Active());
}

TEST(ClosedPort, FailedOpensLeaveThePortClosedAndNoDescriptorBehind) {
    // mkstemp replaces the X's in place, so this must be a writable array, and it holds the real
    // path only after the call.
    char regularFile[] = "/tmp/zelmflash-notatty-XXXXXX";
    const int fd = ::mkstemp(regularFile);
    ::close(fd);
    struct Row {
        std::string path;
        int errorNumber;
    };
    // The first path fails in open itself. The second opens but is no terminal, so a descriptor
    // exists by then and has to be closed again; the count below checks that.
    const Row rows[] = {{"/nonexistent/cu.usbserial", ENOENT}, {regularFile, ENOTTY}};
    for (const auto& row : rows) {
        SerialPort port;
        port.SetDeviceName(row.path);
        const int before = openDescriptorCount();
        const EComError error = errorOf([&] { port.SetActive(true); });
        EXPECT_EQ(error.ErrorCode, row.errorNumber) << row.path;
        EXPECT_EQ(error.what(), sys::systemErrorText(row.errorNumber));
        EXPECT_EQ(error.deviceName, row.path);
        EXPECT_EQ(error.operation, serial::PortOperation::Open);
        EXPECT_FALSE(port.Active());
        EXPECT_EQ(openDescriptorCount(), before) << row.path;
    }
    EXPECT_STREQ(sys::systemErrorText(ENOENT).c_str(), "No such file or directory");
    ::unlink(regularFile);
}

TEST(ComError, UnknownSystemErrorsGetANumberedText) {
    // The number is printed in hexadecimal, padded with blanks to four places: 0x1234 gives
    // "1234", and 999 = 0x3e7 gives " 3e7", hence the two blanks.
    EXPECT_EQ(sys::systemErrorText(0x1234), "System error: 1234");
    EXPECT_EQ(sys::systemErrorText(999), "System error:  3e7");
}
