#pragma once

// What the commands' declarations share: the checks of option values, the list of exit codes
// at the end of a help, and the words for the port forms.

#include <CLI/CLI.hpp>
#include <span>
#include <string>

namespace cli {

/// Refuses an empty value: an unset shell variable gives one, and it must never stand for a
/// default, such as a calibration nobody asked for.
CLI::Validator notEmpty();

/// 0, or seconds from low to high; NaN and the infinities are refused by name.
CLI::Validator zeroOrFiniteSecondsIn(double low, double high);

/// 64 hexadecimal digits, in either case, as the system's hash tool prints them.
CLI::Validator sha256Hex();

/// An address as --base takes it.
CLI::Validator address();

/// An exit code and what it means for one command, or for the program as a whole.
struct ExitCodeText {
    int code;
    std::string text;
};

/// "Exit codes:" and an entry a line, for the end of a help; with severalDevices, how several
/// devices' codes make one.
std::string exitCodesText(std::span<const ExitCodeText> codes, bool severalDevices);

/// What stopped a command: "interrupted by Ctrl-C, SIGTERM or SIGHUP".
std::string interruptedText();

/// The local forms of the port option in a sentence, shared by the commands that take one.
std::string localPortForms();

/// Every form of the port option, one a line, for the end of a help.
std::string localPortFormsList();

} // namespace cli
