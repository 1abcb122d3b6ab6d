/*
 * Merges the device paths found in a folder with the ports Qt reports, and turns a port's details
 * into text. listSerialPorts takes Qt's ports as an argument, from systemSerialPorts for one, and
 * matches the two sources by node, which is the path with its symbolic links resolved. The text
 * functions leave out what is unknown, so their results may be empty.
 */
#include "settings/PortInfo.h"

#include "settings/PortList.h"

#include <QSerialPortInfo>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace settings {

namespace {

/// The aliases Raspberry Pi OS gives the board's own serial ports, whichever UART is behind.
const std::vector<std::string> kSerialAliases = {"serial0", "serial1"};

std::string hex4(std::uint16_t value) {
    char text[5];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value));
    return text;
}

// Given no buffer, realpath allocates the result with malloc, hence the free. A path that cannot
// be resolved stands for itself.
std::string nodeOf(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return path;
    }
    std::string node(resolved);
    std::free(resolved);
    return node;
}

PortInfo fromQt(const QSerialPortInfo& qt) {
    PortInfo port;
    port.path = qt.systemLocation().toStdString();
    port.node = nodeOf(port.path);
    port.description = qt.description().toStdString();
    port.manufacturer = qt.manufacturer().toStdString();
    port.serialNumber = qt.serialNumber().toStdString();
    // Both numbers are set or neither, as usbIdentity reads the two together.
    if (qt.hasVendorIdentifier() && qt.hasProductIdentifier()) {
        port.vendorId = qt.vendorIdentifier();
        port.productId = qt.productIdentifier();
    }
    return port;
}

/// The listed path, with what the system knows of the node it leads to.
PortInfo identified(const std::string& path, const std::vector<PortInfo>& systemPorts) {
    const std::string node = nodeOf(path);
    const auto known = std::find_if(systemPorts.begin(), systemPorts.end(),
                                    [&](const PortInfo& port) { return port.node == node; });
    PortInfo port = known != systemPorts.end() ? *known : PortInfo{};
    // The copied entry brings the system's own path; the caller's, perhaps a link to the same
    // node, replaces it.
    port.path = path;
    port.node = node;
    return port;
}

bool listsNode(const std::vector<PortInfo>& ports, const std::string& node) {
    return std::any_of(ports.begin(), ports.end(),
                       [&](const PortInfo& port) { return port.node == node; });
}

} // namespace

std::string usbIdentity(const PortInfo& port) {
    if (!port.isUsb()) {
        return {};
    }
    return hex4(*port.vendorId) + ":" + hex4(*port.productId);
}

std::string usbPortText(const PortInfo& port) {
    if (!port.isUsb()) {
        return {};
    }
    // Vendor 0x0403, product 0x6001 and serial number A1 give usb:0403:6001:A1; without a serial
    // number the text ends after 6001.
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

std::vector<PortInfo> systemSerialPorts() {
    std::vector<PortInfo> ports;
    for (const QSerialPortInfo& qt : QSerialPortInfo::availablePorts()) {
        ports.push_back(fromQt(qt));
    }
    return ports;
}

std::vector<PortInfo> listSerialPorts(const std::string& folder,
                                      const std::vector<PortInfo>& systemPorts) {
    std::vector<PortInfo> ports;
    const auto offer = [&ports](PortInfo port) {
        if (leadsToCharacterDevice(port.path)) {
            ports.push_back(std::move(port));
        }
    };
    for (const std::string& path : findSerialDevices(folder)) {
        offer(identified(path, systemPorts));
    }
    for (const PortInfo& known : systemPorts) {
        // ports grows during this loop, so a node already listed from the folder or by an earlier
        // system port is skipped.
        if (!listsNode(ports, known.node)) {
            offer(known);
        }
    }
    for (const std::string& alias : kSerialAliases) {
        // There is no check by node here: an alias is listed even when its node is already there
        // under another path. The two names are joined as they are, so folder must end in a
        // separator.
        offer(identified(folder + alias, systemPorts));
    }
    return ports;
}

} // namespace settings
