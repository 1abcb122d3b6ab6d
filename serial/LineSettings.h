#pragma once

#include <string>

namespace serial {

enum class BaudRate { br9600, br19200, br38400, br57600, br115200 };
enum class DataBits { db5, db6, db7, db8 };
enum class Parity { paNone, paOdd, paEven };
enum class StopBits { sb1, sb2 };

/// The settings of a serial line; flow control is always off.
struct LineSettings {
    BaudRate baudRate;
    DataBits dataBits;
    Parity parity;
    StopBits stopBits;
};

/// The Doser's line: 19200 baud, 8 data bits, no parity, one stop bit.
constexpr LineSettings kDoserLine{BaudRate::br19200, DataBits::db8, Parity::paNone, StopBits::sb1};

/// The rate in bits per second.
int bitsPerSecond(BaudRate rate);
/// The number of data bits.
int dataBitCount(DataBits bits);

/// What to tell the user when a serial server refused to set the Doser's line: a warning, since
/// a server set up for the Doser works all the same.
std::string lineNotSetText();

} // namespace serial
