/*
 * Turns the line's enumerators into the plain numbers that a port's setup needs, and words the
 * warning for a line the server did not set.
 */
#include "serial/LineSettings.h"

#include "text/Translate.h"

namespace serial {

int bitsPerSecond(BaudRate rate) {
    switch (rate) {
    case BaudRate::br9600:
        return 9600;
    case BaudRate::br19200:
        return 19200;
    case BaudRate::br38400:
        return 38400;
    case BaudRate::br57600:
        return 57600;
    case BaudRate::br115200:
        return 115200;
    }
    // Reached only by a value outside the enumeration; the switch has no default, so compilers can
    // warn when a new rate is not handled.
    return 19200;
}

int dataBitCount(DataBits bits) {
    switch (bits) {
    case DataBits::db5:
        return 5;
    case DataBits::db6:
        return 6;
    case DataBits::db7:
        return 7;
    case DataBits::db8:
        return 8;
    }
    return 8;
}

std::string lineNotSetText() {
    return text::translate("NetPort", "Warning: the serial server did not set the line to 19200 "
                                      "baud 8N1; the server's own settings apply.");
}

} // namespace serial
