#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cli {

/// The help's narrowest width: a left column of option names and room beside it for words.
inline constexpr std::size_t kNarrowestHelpWidth = 50;

/// text with every line longer than width broken at blanks. A broken line goes on under where
/// its text begins: under its first character, or, for a list entry such as "  4    the image
/// ...", under the text after the entry's name. A word longer than width stands alone on its
/// line, unbroken; lines already short enough are left as they are.
std::string wrapText(std::string_view text, std::size_t width);

/// The help's texts that name the system's own devices, settings file and ways of stopping a
/// program; the rest of the help is the same everywhere. Per system: HelpTextPosix.cpp,
/// HelpTextWin.cpp.
struct SystemHelp {
    /// What stops a program: "Ctrl-C, SIGTERM or SIGHUP".
    const char* stoppedBy;
    /// The local form of the port option: "a device path".
    const char* localPortForm;
    /// The port used without -p: "the device stored by the window's Settings tab".
    const char* storedDevice;
    /// The settings file as the user names it: "~/zelmdev.conf".
    const char* settingsFile;
    /// The first entry of the list of port forms, a line of its own.
    const char* localPortEntry;
    /// The list's last words: where the device comes from without -p.
    const char* withoutPort;
    /// Put before the exit codes of the program's own help; may be empty.
    const char* programIntro;
    const char* portsDescription;
    const char* portsExample;
    const char* uploadExample;
    /// The patterns station watches, before the USB identities: "a device path whose name ...".
    const char* stationPatterns;
    /// A pattern station can watch, for the message refusing one it cannot.
    const char* watchablePattern;
    const char* stationExample;
    const char* calibrateExample;
    /// The tool that prints a file's SHA-256 as the help quotes it: "sha256sum".
    const char* sha256Tool;
};

/// This system's texts.
extern const SystemHelp kSystemHelp;

} // namespace cli
