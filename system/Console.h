#pragma once

// The standard streams and the console or terminal behind them. Per system: ConsolePosix.cpp,
// ConsoleWin.cpp; descriptors are the C library's on both (POSIX file descriptors, or the
// Windows C runtime's).

#include <string>

namespace sys {

/// The standard streams' descriptors.
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

/// What every program makes sure of before it opens a file: that standard input, output and
/// error are open. A program started with one of them closed (`>&-`, a service manager, a
/// parent that closed it) would otherwise hand that number to the next file it opens, and then
/// write its text for people into that file: a record log, a trace, the settings file. Opens
/// the null device on each of the descriptors 0, 1 and 2 that is closed, so that they stay
/// taken for the whole run; what is written to a closed stream is then dropped, as the caller
/// asked by closing it. Call first thing in main, before anything opens a file.
void keepStandardDescriptorsTaken();

/// Whether fd is a terminal or console a person watches.
bool isTerminal(int fd);

/// The rows and columns of the terminal on fd; 0 when it reports none.
struct TerminalSize {
    int rows = 0;
    int columns = 0;
};
TerminalSize terminalSize(int fd);

/// Readies the standard streams for the program's text: UTF-8, and escape sequences where the
/// console has to be asked for them (the console's modes as they were come back at exit).
/// Called once at start.
void prepareStandardStreams();

/// While it lives, the console's title says what the program does, such as "zelmflash-cli:
/// uploading to COM7", where the console shows a title the program may change (Windows); the
/// title the console had comes back at its end.
class ConsoleTitle {
public:
    explicit ConsoleTitle(const std::string& title);
    ~ConsoleTitle();
    ConsoleTitle(const ConsoleTitle&) = delete;
    ConsoleTitle& operator=(const ConsoleTitle&) = delete;

private:
    std::string previous_; ///< UTF-8
    bool changed_ = false;
};

} // namespace sys
