#include "serial/CommStateWin.h"

#include <algorithm>

namespace serial {

namespace {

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
    // Parity checking is on only when the line has a parity; at 8N1 it stays off.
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
    // MAXDWORD here with both read totals at 0 is the combination that makes a read return at
    // once; with all three at 0 a read would wait without limit.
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

} // namespace serial
