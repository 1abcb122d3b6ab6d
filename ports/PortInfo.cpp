/*
 * Builds the list of serial ports and the texts that show, name and order them. listSerialPorts
 * joins the names found in a folder with what the system knows of its ports, matching the two by
 * device node, since one device can have several names. The text functions leave out whatever a
 * port does not report. naturalLess orders names by the numbers in them.
 */
#include "ports/PortInfo.h"

#include "ports/PortList.h"

#include <algorithm>
#include <cstdio>

namespace ports {

namespace {

/// The aliases Raspberry Pi OS gives the board's own serial ports, whichever UART is behind.
const std::vector<std::string> kSerialAliases = {"serial0", "serial1"};

// Four digits and the closing zero fill the buffer exactly; 0x403 becomes "0403".
std::string hex4(std::uint16_t value) {
    char text[5];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value));
    return text;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Not std::tolower: the order must not depend on the user's locale.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// The run of digits at the front of text, without its leading zeros.
std::string_view numberAtFront(std::string_view text, std::size_t& length) {
    // length counts the leading zeros that the returned number leaves out, so the caller can step
    // over the whole run: "007" gives "7" and length 3. The last digit is kept, so "000" gives
    // "0".
    length = 0;
    while (length < text.size() && isDigit(text[length])) {
        ++length;
    }
    std::string_view number = text.substr(0, length);
    while (number.size() > 1 && number.front() == '0') {
        number.remove_prefix(1);
    }
    return number;
}

/// Below zero when a comes first, zero when a person sees no order between them.
int compareAsPerson(std::string_view a, std::string_view b) {
    while (!a.empty() && !b.empty()) {
        if (isDigit(a.front()) && isDigit(b.front())) {
            std::size_t aLength = 0;
            std::size_t bLength = 0;
            const std::string_view aNumber = numberAtFront(a, aLength);
            const std::string_view bNumber = numberAtFront(b, bLength);
            // Without leading zeros the longer number is the larger, and equal lengths compare
            // digit by digit. So "ttyUSB9" comes before "ttyUSB10", and no run of digits is too
            // long, as none is converted.
            if (aNumber.size() != bNumber.size()) {
                return aNumber.size() < bNumber.size() ? -1 : 1;
            }
            if (const int order = aNumber.compare(bNumber); order != 0) {
                return order;
            }
            a.remove_prefix(aLength);
            b.remove_prefix(bLength);
        } else if (lowerAscii(a.front()) != lowerAscii(b.front())) {
            return lowerAscii(a.front()) < lowerAscii(b.front()) ? -1 : 1;
        } else {
            a.remove_prefix(1);
            b.remove_prefix(1);
        }
    }
    return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
}

bool listsNode(const std::vector<PortInfo>& ports, const std::string& node) {
    return std::any_of(ports.begin(), ports.end(),
                       [&](const PortInfo& port) { return port.node == node; });
}

} // namespace

// The details come from the system port with the same node, but path stays the name asked for.
// With no such port, only path and node are filled in.
PortInfo identifiedPort(const std::string& path, const std::vector<PortInfo>& systemPorts) {
    const std::string node = deviceNodeOf(path);
    const auto known = std::find_if(systemPorts.begin(), systemPorts.end(),
                                    [&](const PortInfo& port) { return port.node == node; });
    PortInfo port = known != systemPorts.end() ? *known : PortInfo{};
    port.path = path;
    port.node = node;
    return port;
}

std::string usbIdentity(const PortInfo& port) {
    if (!port.isUsb()) {
        return {};
    }
    return hex4(*port.vendorId) + ":" + hex4(*port.productId);
}

// Gives a text that choosePort reads back, such as "usb:0403:6001:A901S44C". An empty serial
// number takes its colon with it, as the parser refuses a trailing one.
std::string usbPortText(const PortInfo& port) {
    if (!port.isUsb()) {
        return {};
    }
    std::string text = "usb:" + usbIdentity(port);
    if (!port.serialNumber.empty()) {
        text += ":" + port.serialNumber;
    }
    return text;
}

std::string describe(const PortInfo& port) {
    std::string line;
    for (const std::string& part :
         {port.description, port.manufacturer, port.serialNumber, usbIdentity(port)}) {
        if (!part.empty()) {
            line += (line.empty() ? "" : ", ") + part;
        }
    }
    return line;
}

bool naturalLess(std::string_view a, std::string_view b) {
    const int order = compareAsPerson(a, b);
    // Names that rank equal, such as "COM1" and "com01", are ordered by their bytes, so only
    // identical names are equivalent in a sort or a set.
    return order != 0 ? order < 0 : a < b;
}

std::vector<PortInfo> listSerialPorts(const std::string& folder,
                                      const std::vector<PortInfo>& systemPorts) {
    std::vector<PortInfo> ports;
    // All three passes go through this test, so an alias that is no serial device here is silently
    // left out.
    const auto offer = [&ports](PortInfo port) {
        if (isSerialDeviceNode(port.path)) {
            ports.push_back(std::move(port));
        }
    };
    // folder is joined to the aliases below as it is, so a directory needs its closing slash.
    for (const std::string& path : findSerialDevices(folder)) {
        offer(identifiedPort(path, systemPorts));
    }
    for (const PortInfo& known : systemPorts) {
        // A node found in the folder already has the system's details from identifiedPort; adding
        // it again would only repeat it.
        if (!listsNode(ports, known.node)) {
            offer(known);
        }
    }
    // Aliases are added even when their node is listed, as further names for it. They come last so
    // that a choice by first name prefers the device's other name.
    for (const std::string& alias : kSerialAliases) {
        offer(identifiedPort(folder + alias, systemPorts));
    }
    return ports;
}

std::vector<PortInfo> presentSerialPorts() {
    return listSerialPorts(kSystemDeviceFolder, systemSerialPorts());
}

} // namespace ports
