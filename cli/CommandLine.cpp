/*
 * Builds the option checks and the help passages that several commands share. Each check is a
 * CLI11 validator whose function returns an empty string to accept a value and the refusal text
 * otherwise; it judges the typed text and stores nothing. The help functions join fixed wording
 * with the strings of kSystemHelp, which hold what differs between systems.
 */
#include "cli/CommandLine.h"

#include "cli/HelpText.h"
#include "cli/ImageReading.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace cli {

namespace {

/// Seconds from low to high; NaN and the infinities compare false everywhere, so they are
/// refused by name.
CLI::Validator finiteSecondsIn(double low, double high) {
    // Captures the limits by value, because the validator outlives this call. Both limits are
    // themselves accepted.
    return CLI::Validator(
        [=](const std::string& text) -> std::string {
            double seconds = 0;
            if (!CLI::detail::lexical_cast(text, seconds) || !std::isfinite(seconds) ||
                seconds < low || seconds > high) {
                return "Value " + text + " is not a number of seconds from " +
                       CLI::detail::to_string(low) + " to " + CLI::detail::to_string(high);
            }
            return {};
        },
        "", "Seconds");
}

} // namespace

CLI::Validator notEmpty() {
    return CLI::Validator(
        [](const std::string& value) {
            return value.empty() ? "must not be empty" : std::string();
        },
        "", "NotEmpty");
}

CLI::Validator zeroOrFiniteSecondsIn(double low, double high) {
    // With limits 5 and 60, "0" passes at once, "30" passes the inner check, and "3" is refused
    // with the inner message plus the hint about 0.
    const CLI::Validator seconds = finiteSecondsIn(low, high);
    return CLI::Validator(
        [=](const std::string& text) -> std::string {
            double value = -1;
            if (CLI::detail::lexical_cast(text, value) && value == 0) {
                return {};
            }
            // A CLI11 validator may change the string it is called with, so it gets a copy.
            std::string input = text;
            const std::string refusal = seconds(input);
            return refusal.empty() ? refusal : refusal + ", or 0 for no limit";
        },
        "", "Seconds");
}

CLI::Validator sha256Hex() {
    return CLI::Validator(
        [](const std::string& value) {
            // Checks the form only: 64 characters, each a hex digit. Whether the hash fits the
            // image is decided later by isExpectedImage.
            const bool hex =
                value.size() == 64 && std::all_of(value.begin(), value.end(), [](char c) {
                    // isxdigit is undefined for negative values other than EOF, which a plain char
                    // can hold for non-ASCII input.
                    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                });
            return hex ? std::string()
                       : std::string("must be a SHA-256 of 64 hexadecimal digits, as ") +
                             kSystemHelp.sha256Tool + " prints it";
        },
        "", "SHA-256");
}

CLI::Validator address() {
    return CLI::Validator(
        [](const std::string& value) {
            // addressOf serves here as a yes or no; the parsed address is not kept.
            return addressOf(value) ? std::string()
                                    : "must be an address of 32 bits, 0x and hexadecimal "
                                      "digits (0x08000000) or decimal";
        },
        "", "Address");
}

std::string exitCodesText(std::span<const ExitCodeText> codes, bool severalDevices) {
    std::string text = "Exit codes:";
    for (const ExitCodeText& entry : codes) {
        // Padding to five columns lines the texts up: "0" gets four spaces and "130" two. A code
        // of more than five characters would be cut.
        std::string code = std::to_string(entry.code);
        code.resize(5, ' ');
        text += "\n  " + code + entry.text;
    }
    if (severalDevices) {
        text += "\nWith several devices the exit code is the highest of theirs.";
    }
    return text;
}

std::string interruptedText() {
    return std::string("interrupted by ") + kSystemHelp.stoppedBy;
}

std::string localPortForms() {
    // Reads as part of a longer sentence, so it has no closing full stop; the calibrate help adds
    // more forms after it.
    return std::string(kSystemHelp.localPortForm) +
           "; usb:VID:PID or usb:VID:PID:SERIAL for the USB serial adapter with that identity (as "
           "`zelmflash-cli ports` shows it); or auto for the one USB serial adapter present";
}

// Entries longer than the help is wide are wrapped when it is printed.
std::string localPortFormsList() {
    // The usb: line follows localPortEntry directly, so that string has to bring its own
    // indentation and final line break.
    return std::string("Ports (-p):\n") + kSystemHelp.localPortEntry +
           "  usb:VID:PID[:SERIAL]    the USB serial adapter with that identity (see ports)\n"
           "  auto                    the one USB serial adapter present\n"
           "  socket://HOST:PORT      a device behind a serial server such as ser2net, raw "
           "bytes over TCP\n"
           "  rfc2217://HOST:PORT     the same through Telnet with the COM-PORT-OPTION (RFC "
           "2217), which also sets the server's line to 19200 baud 8N1\n"
           "An IPv6 address goes in brackets: rfc2217://[fd00::20]:3001.\n" +
           kSystemHelp.withoutPort;
}

} // namespace cli
