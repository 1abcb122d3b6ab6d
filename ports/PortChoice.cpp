/*
 * Resolves a port text to a device path, given the list of ports present. portTextKind sorts the
 * text into a USB identity, "auto" or a path; choosePort then filters the list for the first two
 * and returns a path untouched. Both filters run through devicesWhere, which reduces several names
 * of one device to the first, so counting the result tells whether the choice is unique. No match
 * and several matches are both thrown as PortChoiceError, with the devices to offer instead.
 * connectionFor keeps the original text beside the result.
 */
#include "ports/PortChoice.h"

#include "ports/PortList.h"
#include "text/Translate.h"
#include "text/Visible.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace ports {

namespace {

// Both are compared exactly, case included: "USB:0403:6001" and "Auto" count as paths.
constexpr std::string_view kUsbPrefix = "usb:";
constexpr std::string_view kAuto = "auto";

// No serialNumber means that any serial number will do. It is never an empty string, as
// parseUsbIdentity refuses one.
struct UsbIdentity {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::optional<std::string> serialNumber;
};

// One to four hexadecimal digits in either case, so the value cannot overflow 16 bits: "403" and
// "0403" both give 0x0403, while "00403" is refused for its length.
std::optional<std::uint16_t> parseHex16(std::string_view text) {
    std::uint16_t value = 0;
    const char* end = text.data() + text.size();
    if (text.empty() || text.size() > 4) {
        return std::nullopt;
    }
    const auto [stop, error] = std::from_chars(text.data(), end, value, 16);
    // from_chars stops at the first character it cannot use and still reports success, so the end
    // must be checked too: "0x40" stops at the x and is refused.
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

/// "VID:PID" or "VID:PID:SERIAL" (the serial number is the rest, colons and all).
std::optional<UsbIdentity> parseUsbIdentity(std::string_view text) {
    const std::size_t firstColon = text.find(':');
    if (firstColon == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t secondColon = text.find(':', firstColon + 1);
    const auto vendor = parseHex16(text.substr(0, firstColon));
    // Without a second colon the count wraps round to a huge number, which substr cuts to what is
    // left: "0403:6001" still gives "6001".
    const auto product = parseHex16(text.substr(firstColon + 1, secondColon - firstColon - 1));
    if (!vendor || !product) {
        return std::nullopt;
    }
    UsbIdentity identity{*vendor, *product, std::nullopt};
    if (secondColon != std::string_view::npos) {
        identity.serialNumber = std::string(text.substr(secondColon + 1));
        // A colon with nothing after it, as in "0403:6001:", is malformed rather than a wish for
        // any serial number.
        if (identity.serialNumber->empty()) {
            return std::nullopt;
        }
    }
    return identity;
}

// The numbers are compared as values, so the case of the hexadecimal digits is no matter, but the
// serial number must agree to the letter.
bool matches(const PortInfo& port, const UsbIdentity& identity) {
    return port.vendorId == identity.vendorId && port.productId == identity.productId &&
           (!identity.serialNumber || port.serialNumber == *identity.serialNumber);
}

/// The ports that pass the test, each device once under the first name listed for it.
template <typename Test>
std::vector<PortInfo> devicesWhere(const std::vector<PortInfo>& present, Test test) {
    std::vector<PortInfo> found;
    for (const PortInfo& port : present) {
        // The search is in found, not in present: a name that failed the test does not keep out a
        // later name of the same node that passes.
        const bool listed = std::any_of(found.begin(), found.end(), [&](const PortInfo& other) {
            return other.node == port.node;
        });
        if (test(port) && !listed) {
            found.push_back(port);
        }
    }
    return found;
}

/// The identity text names; throws the refusal of a malformed one.
UsbIdentity usbIdentityOf(std::string_view text) {
    // Cuts off the first four characters without comparing them, so callers must pass a text that
    // portTextKind calls Usb.
    const auto identity = parseUsbIdentity(text.substr(kUsbPrefix.size()));
    if (!identity) {
        const std::string portText(text);
        throw PortChoiceError(
            text::fill(
                text::translate(
                    "PortChoice",
                    "\"%1\" names no USB identity: write usb:VID:PID or usb:VID:PID:SERIAL, VID "
                    "and PID in hexadecimal, as in usb:0403:6001"),
                {text::visible(portText)}),
            portText, PortTextKind::Usb, PortRefusal::Malformed, {});
    }
    return *identity;
}

// A malformed text is thrown by devicesWithUsbIdentity before anything is counted, so an empty
// result here means a well-formed identity that no device has.
std::string chooseByUsbIdentity(std::string_view text, const std::vector<PortInfo>& present) {
    const std::string portText(text);
    const std::vector<PortInfo> found = devicesWithUsbIdentity(text, present);
    if (found.empty()) {
        throw PortChoiceError(
            text::fill(
                text::translate("PortChoice", "No serial device present has the USB identity %1"),
                {text::visible(portText)}),
            portText, PortTextKind::Usb, PortRefusal::NoneFound,
            devicesWhere(present, [](const PortInfo&) { return true; }));
    }
    if (found.size() > 1) {
        throw PortChoiceError(
            text::fill(text::translate("PortChoice",
                                       "Several serial devices present have the USB identity %1; "
                                       "name one by its serial number or its path"),
                       {text::visible(portText)}),
            portText, PortTextKind::Usb, PortRefusal::SeveralFound, found);
    }
    return found.front().path;
}

// Counts nodes, not adapters in the hand: one USB device that shows two serial nodes gives
// SeveralFound.
std::string chooseTheOneAdapter(const std::vector<PortInfo>& present) {
    const std::vector<PortInfo> adapters =
        devicesWhere(present, [](const PortInfo& port) { return port.isUsb(); });
    const std::string portText(kAuto);
    if (adapters.empty()) {
        throw PortChoiceError(text::translate("PortChoice", "\"auto\" found no USB serial adapter"),
                              portText, PortTextKind::Auto, PortRefusal::NoneFound,
                              devicesWhere(present, [](const PortInfo&) { return true; }));
    }
    if (adapters.size() > 1) {
        throw PortChoiceError(
            text::translate("PortChoice",
                            "\"auto\" found several USB serial adapters; name one of them"),
            portText, PortTextKind::Auto, PortRefusal::SeveralFound, adapters);
    }
    return adapters.front().path;
}

} // namespace

std::vector<PortInfo> devicesWithUsbIdentity(std::string_view text,
                                             const std::vector<PortInfo>& present) {
    const UsbIdentity identity = usbIdentityOf(text);
    return devicesWhere(present, [&](const PortInfo& port) { return matches(port, identity); });
}

// Everything not recognised is a path, "auto1" included. A bare "usb:" is still Usb, so it is
// later refused as malformed instead of being opened as a path.
PortTextKind portTextKind(std::string_view text) {
    if (text.starts_with(kUsbPrefix)) {
        return PortTextKind::Usb;
    }
    return text == kAuto ? PortTextKind::Auto : PortTextKind::Path;
}

std::string choosePort(std::string_view text, const std::vector<PortInfo>& present) {
    switch (portTextKind(text)) {
    case PortTextKind::Usb:
        return chooseByUsbIdentity(text, present);
    case PortTextKind::Auto:
        return chooseTheOneAdapter(present);
    case PortTextKind::Path:
        break;
    }
    // A path is not looked up in present, so a device missing from the list can still be named.
    return std::string(text);
}

Connection connectionFor(std::string_view text,
                         const std::function<std::vector<PortInfo>()>& listPresent) {
    // Paths are handled here and not by choosePort, which would return the text as typed, without
    // localPortName, and would need the list.
    if (portTextKind(text) == PortTextKind::Path) {
        return {std::string(text), localPortName(text)};
    }
    return {std::string(text), choosePort(text, listPresent())};
}

} // namespace ports
