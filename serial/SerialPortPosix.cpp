#include "serial/ComError.h"
#include "serial/SerialPort.h"
#include "serial/TerminalDevice.h"
#include "text/Translate.h"

#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace serial {

namespace {

speed_t speedOf(BaudRate rate) {
    switch (rate) {
    case BaudRate::br9600:
        return B9600;
    case BaudRate::br19200:
        return B19200;
    case BaudRate::br38400:
        return B38400;
    case BaudRate::br57600:
        return B57600;
    case BaudRate::br115200:
        return B115200;
    }
    return B19200;
}

tcflag_t sizeFlagOf(DataBits bits) {
    switch (bits) {
    case DataBits::db5:
        return CS5;
    case DataBits::db6:
        return CS6;
    case DataBits::db7:
        return CS7;
    case DataBits::db8:
        return CS8;
    }
    return CS8;
}

tcflag_t parityFlagsOf(Parity parity) {
    switch (parity) {
    case Parity::paNone:
        return 0;
    case Parity::paOdd:
        return PARENB | PARODD;
    case Parity::paEven:
        return PARENB;
    }
    return 0;
}

// Raw, 8-bit transparent, no flow control, receiver on. Flags not named here stay as the
// device had them.
void makeRaw(termios& tio) {
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | HUPCL | CLOCAL | CRTSCTS);
    tio.c_cflag |= CREAD;
    tio.c_iflag &=
        ~(IGNBRK | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    tio.c_oflag &= ~(OPOST | ONLCR | OCRNL | OFILL);
    tio.c_lflag &= ~(ICANON | ECHO | ECHOE | ECHOK | ECHONL | ISIG | IEXTEN | NOFLSH);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
}

/// Waits until fd has input, or reports a hang-up or an error, or timeoutMs have passed; a signal
/// that interrupts the wait does not shorten it. Returns poll's events, 0 when the time is up,
/// -1 with errno when poll fails.
int awaitInput(int fd, std::uint32_t timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd watched{fd, POLLIN, 0};
        const int ready =
            ::poll(&watched, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (ready >= 0) {
            return ready == 0 ? 0 : watched.revents;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

} // namespace

int SerialPort::descriptor() const {
    return static_cast<int>(handle_);
}

SerialPort::~SerialPort() {
    if (Active()) {
        ::close(descriptor()); // nothing is left to report a failing close to at this point
        handle_ = kNoHandle;
    }
}

void SerialPort::open() {
    const int fd = ::open(deviceName_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        throwLastError(PortOperation::Open);
    }
    handle_ = fd;
    try {
        refuseSessionTerminal();
        // Whatever the device sent before this open is stale: start with empty queues. Not while
        // a ZelmFlash upload holds the device, though: the queues are the device's, shared by
        // every open, and discarding them would take that upload's reply away from it.
        if (!uploadLockedElsewhere() &&
            (::tcflush(descriptor(), TCIFLUSH) != 0 || ::tcflush(descriptor(), TCOFLUSH) != 0)) {
            throwLastError(PortOperation::Open);
        }
        applyLineSettings();
    } catch (...) {
        ::close(descriptor());
        handle_ = kNoHandle;
        throw;
    }
}

// Checked before anything is flushed or set: the terminal of a login would be left raw, without
// echo or Ctrl-C, and whatever its user typed would be sent to the line as if to a device.
void SerialPort::refuseSessionTerminal() const {
    if (isSessionTerminal(descriptor())) {
        throw EComError(text::fill(text::translate("SerialPort", "%1 is the terminal of a login "
                                                                 "session, not a Doser"),
                                   {deviceName_}),
                        0, deviceName_, PortOperation::Open);
    }
}

void SerialPort::close() {
    const int fd = descriptor();
    handle_ = kNoHandle; // closed from here on, also when close() fails
    if (::close(fd) != 0) {
        throwLastError(PortOperation::Close);
    }
}

void SerialPort::applyLineSettings() {
    termios tio{};
    if (::tcgetattr(descriptor(), &tio) != 0) {
        throwLastError(PortOperation::Open);
    }
    makeRaw(tio);
    tio.c_cflag |= sizeFlagOf(dataBits_) | parityFlagsOf(parity_);
    if (stopBits_ == StopBits::sb2) {
        tio.c_cflag |= CSTOPB;
    }
    ::cfsetispeed(&tio, speedOf(baudRate_));
    ::cfsetospeed(&tio, speedOf(baudRate_));
    if (::tcsetattr(descriptor(), TCSANOW, &tio) != 0) {
        throwLastError(PortOperation::Open);
    }
}

void SerialPort::throwLastError(PortOperation operation) const {
    throw EComError::fromErrno(errno, deviceName_, operation);
}

void SerialPort::WriteAnsiString(std::string_view bytes) {
    requireOpen(PortOperation::Write);
    if (bytes.empty()) {
        return;
    }
    // One write on the non-blocking handle: a full output queue is the caller's error to see,
    // not a reason to wait or to retry.
    const ssize_t taken = ::write(descriptor(), bytes.data(), bytes.size());
    if (taken < 0) {
        throwLastError(PortOperation::Write);
    }
    requireWholeWrite(static_cast<std::size_t>(taken), bytes.size());
}

std::string SerialPort::ReadAnsiString() {
    requireOpen(PortOperation::Read);
    int waiting = 0;
    if (::ioctl(descriptor(), FIONREAD, &waiting) != 0) {
        throwLastError(PortOperation::Read);
    }
    if (waiting <= 0) {
        return {};
    }
    std::string bytes(static_cast<std::size_t>(waiting), '\0');
    const ssize_t received = ::read(descriptor(), bytes.data(), bytes.size());
    if (received < 0) {
        throwLastError(PortOperation::Read);
    }
    if (received != waiting) {
        throw EComError(
            text::fill(text::translate("SerialPort", "Read returned %1 instead of %2 bytes"),
                       {std::to_string(received), std::to_string(waiting)}),
            0, deviceName_, PortOperation::Read);
    }
    return bytes;
}

std::string SerialPort::readWithin(std::uint32_t timeoutMs) {
    requireOpen(PortOperation::Read);
    const int events = awaitInput(descriptor(), timeoutMs);
    if (events < 0) {
        throwLastError(PortOperation::Read);
    }
    std::string bytes = ReadAnsiString();
    if (!bytes.empty() || (events & (POLLERR | POLLHUP | POLLNVAL)) == 0) {
        return bytes;
    }
    // Nothing to read, yet the wait ended early: the device is gone (a pulled adapter, a closed
    // pseudo-terminal). The read says why; one that only finds the end says it as a write would.
    char byte = 0;
    const ssize_t received = ::read(descriptor(), &byte, 1);
    if (received > 0) {
        return std::string(1, byte) + ReadAnsiString();
    }
    if (received < 0 && errno != EAGAIN && errno != EINTR) {
        throwLastError(PortOperation::Read);
    }
    throw EComError::fromErrno(EIO, deviceName_, PortOperation::Read);
}

// flock, not TIOCEXCL or a lock file: other tools may still open the device, while every
// ZelmFlash upload, in any of its programs, sees the one before it. The lock belongs to this
// open file description, so closing the port ends it as well.
void SerialPort::lockUpload() {
    requireOpen(PortOperation::Lock);
    if (::flock(descriptor(), LOCK_EX | LOCK_NB) == 0) {
        return;
    }
    if (errno == EWOULDBLOCK) {
        throw EComError(
            text::fill(text::translate("SerialPort", "Another ZelmFlash upload is using %1"),
                       {deviceName_}),
            EWOULDBLOCK, deviceName_, PortOperation::Lock);
    }
    throwLastError(PortOperation::Lock);
}

// A shared lock is granted unless an upload holds the exclusive one; it is given back at once.
bool SerialPort::uploadLockedElsewhere() const {
    if (::flock(descriptor(), LOCK_SH | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK;
    }
    ::flock(descriptor(), LOCK_UN);
    return false;
}

void SerialPort::unlockUpload() noexcept {
    if (Active()) {
        ::flock(descriptor(), LOCK_UN); // cannot fail on an open descriptor that holds the lock
    }
}

} // namespace serial
