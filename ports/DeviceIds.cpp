/*
 * Reads USB identities and serial numbers out of Windows device texts by their separators alone.
 * The vendor and product are searched as named fields anywhere in a hardware ID, while the serial
 * number is taken by position, which differs between the two kinds of instance ID. Text of another
 * shape gives nothing or an empty string, not an error.
 */
#include "ports/DeviceIds.h"

#include <charconv>

namespace ports {

namespace {

// Changes ASCII letters only, so the result does not depend on the locale.
char upperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool startsWithUpper(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (upperAscii(text[i]) != prefix[i]) {
            return false;
        }
    }
    return true;
}

/// The four hexadecimal digits behind the first field named `name` ("VID_"), where a field
/// starts the text or follows "\", "&" or "+".
std::optional<std::uint16_t> hexField(std::string_view text, std::string_view name) {
    // Leaves room for the name and four digits, so the reads below stay inside the text. Written
    // as a sum because a subtraction would wrap around for a short text.
    for (std::size_t at = 0; at + name.size() + 4 <= text.size(); ++at) {
        const bool fieldStart =
            at == 0 || text[at - 1] == '\\' || text[at - 1] == '&' || text[at - 1] == '+';
        if (!fieldStart || !startsWithUpper(text.substr(at), name)) {
            continue;
        }
        const char* digits = text.data() + at + name.size();
        std::uint16_t value = 0;
        const auto [end, error] = std::from_chars(digits, digits + 4, value, 16);
        // Parsing stops at the first character that is no hexadecimal digit, so "VID_04G3" ends
        // after two and is passed over; the search goes on behind it.
        if (error == std::errc() && end == digits + 4) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<UsbIds> usbIdsOfHardwareId(std::string_view hardwareId) {
    const std::optional<std::uint16_t> vendor = hexField(hardwareId, "VID_");
    const std::optional<std::uint16_t> product = hexField(hardwareId, "PID_");
    if (!vendor || !product) {
        return std::nullopt;
    }
    return UsbIds{*vendor, *product};
}

std::string serialNumberOfInstanceId(std::string_view instanceId) {
    if (startsWithUpper(instanceId, "FTDIBUS\\")) {
        // FTDIBUS\VID_0403+PID_6001+<serial><port letter>\0000
        const std::size_t secondPlus = instanceId.find('+', instanceId.find('+') + 1);
        // Without any '+' the inner find gives npos, adding 1 wraps to 0, and the outer find fails
        // as well.
        if (secondPlus == std::string_view::npos) {
            return {};
        }
        std::string_view serial = instanceId.substr(secondPlus + 1);
        serial = serial.substr(0, serial.find('\\'));
        // The last character is the port letter: "A901S44CA" gives "A901S44C". A single character
        // would be that letter alone, so there is no serial number.
        return serial.size() > 1 ? std::string(serial.substr(0, serial.size() - 1)) : "";
    }
    const std::size_t lastSeparator = instanceId.rfind('\\');
    if (!startsWithUpper(instanceId, "USB\\") || lastSeparator == std::string_view::npos) {
        return {};
    }
    const std::string_view last = instanceId.substr(lastSeparator + 1);
    return last.find('&') == std::string_view::npos ? std::string(last) : "";
}

} // namespace ports
