// A COM port through the Win32 communications calls. Windows gives a COM port to one program at
// a time, so the open is the upload lock, and nothing another program reads can be discarded.
#include "serial/SerialPortWin.h"

#include "serial/SerialPort.h"
#include "system/SystemText.h"

#include <algorithm>
#include <windows.h>

namespace serial {

namespace {

HANDLE handleOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

/// "COM3" is opened as "\\.\COM3", the only form that also reaches COM10 and above; a name
/// that already is a device path stays as it is.
std::wstring devicePath(const std::string& name) {
    const bool devicePathAlready = name.rfind("\\\\", 0) == 0;
    return sys::widen(devicePathAlready ? name : "\\\\.\\" + name);
}

BYTE parityOf(Parity parity) {
    switch (parity) {
    case Parity::paNone:
        return NOPARITY;
    case Parity::paOdd:
        return ODDPARITY;
    case Parity::paEven:
        return EVENPARITY;
    }
    return NOPARITY;
}

} // namespace

void applyLine(DCB& dcb, const LineSettings& line) {
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = static_cast<DWORD>(bitsPerSecond(line.baudRate));
    dcb.ByteSize = static_cast<BYTE>(dataBitCount(line.dataBits));
    dcb.Parity = parityOf(line.parity);
    dcb.StopBits = line.stopBits == StopBits::sb2 ? TWOSTOPBITS : ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = line.parity != Parity::paNone;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE; // a 0x00 byte of the image or a reply is data
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
}

COMMTIMEOUTS nonWaitingTimeouts() {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = 0;
    return timeouts;
}

// The one combination of the read timeouts that waits for a first byte and no longer: both
// MAXDWORD, and a total between them.
COMMTIMEOUTS firstByteTimeouts(std::uint32_t timeoutMs) {
    COMMTIMEOUTS timeouts = nonWaitingTimeouts();
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant =
        std::clamp<DWORD>(static_cast<DWORD>(timeoutMs), 1, MAXDWORD - 1);
    return timeouts;
}

SerialPort::~SerialPort() {
    if (Active()) {
        ::CloseHandle(handleOf(handle_)); // nothing is left to report a failing close to
        handle_ = kNoHandle;
    }
}

void SerialPort::open() {
    const HANDLE port = ::CreateFileW(devicePath(deviceName_).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        throwLastError(PortOperation::Open);
    }
    handle_ = reinterpret_cast<std::intptr_t>(port);
    try {
        // Whatever the device sent before this open is stale: start with empty queues.
        if (!::PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT)) {
            throwLastError(PortOperation::Open);
        }
        applyLineSettings();
    } catch (...) {
        ::CloseHandle(port);
        handle_ = kNoHandle;
        throw;
    }
}

void SerialPort::close() {
    const HANDLE port = handleOf(handle_);
    handle_ = kNoHandle; // closed from here on, also when the close fails
    if (!::CloseHandle(port)) {
        throwLastError(PortOperation::Close);
    }
}

void SerialPort::applyLineSettings() {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(handleOf(handle_), &dcb)) {
        throwLastError(PortOperation::Open);
    }
    applyLine(dcb, {baudRate_, dataBits_, parity_, stopBits_});
    COMMTIMEOUTS timeouts = nonWaitingTimeouts();
    if (!::SetCommState(handleOf(handle_), &dcb) ||
        !::SetCommTimeouts(handleOf(handle_), &timeouts)) {
        throwLastError(PortOperation::Open);
    }
}

void SerialPort::throwLastError(PortOperation operation) const {
    const DWORD code = ::GetLastError();
    throw EComError(sys::systemErrorText(static_cast<int>(code)), static_cast<std::int32_t>(code),
                    deviceName_, operation);
}

void SerialPort::WriteAnsiString(std::string_view bytes) {
    requireOpen(PortOperation::Write);
    if (bytes.empty()) {
        return;
    }
    DWORD taken = 0;
    if (!::WriteFile(handleOf(handle_), bytes.data(), static_cast<DWORD>(bytes.size()), &taken,
                     nullptr)) {
        throwLastError(PortOperation::Write);
    }
    requireWholeWrite(taken, bytes.size());
}

std::string SerialPort::ReadAnsiString() {
    requireOpen(PortOperation::Read);
    DWORD lineErrors = 0;
    COMSTAT status{};
    if (!::ClearCommError(handleOf(handle_), &lineErrors, &status)) {
        throwLastError(PortOperation::Read);
    }
    if (status.cbInQue == 0) {
        return {};
    }
    std::string bytes(status.cbInQue, '\0');
    DWORD received = 0;
    if (!::ReadFile(handleOf(handle_), bytes.data(), status.cbInQue, &received, nullptr)) {
        throwLastError(PortOperation::Read);
    }
    // The timeouts let a read return what has arrived; more may follow before the next read.
    bytes.resize(received);
    return bytes;
}

// The port reads without waiting; for this one read it waits for the first byte, then goes back.
std::string SerialPort::readWithin(std::uint32_t timeoutMs) {
    std::string bytes = ReadAnsiString();
    if (!bytes.empty() || timeoutMs == 0) {
        return bytes;
    }
    const HANDLE port = handleOf(handle_);
    COMMTIMEOUTS waiting = firstByteTimeouts(timeoutMs);
    if (!::SetCommTimeouts(port, &waiting)) {
        throwLastError(PortOperation::Read);
    }
    char first = 0;
    DWORD received = 0;
    const BOOL read = ::ReadFile(port, &first, 1, &received, nullptr);
    const DWORD readError = ::GetLastError();
    COMMTIMEOUTS never = nonWaitingTimeouts();
    const BOOL restored = ::SetCommTimeouts(port, &never);
    if (!read) {
        ::SetLastError(readError);
        throwLastError(PortOperation::Read);
    }
    if (!restored) {
        throwLastError(PortOperation::Read);
    }
    return received == 0 ? std::string() : std::string(1, first) + ReadAnsiString();
}

void SerialPort::lockUpload() {
    requireOpen(PortOperation::Lock); // the open already holds the port alone
}

void SerialPort::unlockUpload() noexcept {}

} // namespace serial
