#include "system/Console.h"
#include "system/SystemText.h"

#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace sys {

namespace {

HANDLE osHandle(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

} // namespace

// A program without a console, or started with a stream closed, has no handle behind that
// descriptor of the C runtime; the null device stands in for it, on the same number.
void keepStandardDescriptorsTaken() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::_get_osfhandle(fd) >= 0) {
            continue;
        }
        const int opened = ::_open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::_dup2(opened, fd);
            ::_close(opened);
        }
    }
}

// A console that has not taken escape sequences gets plain lines, as a file does.
bool isTerminal(int fd) {
    DWORD mode = 0;
    return ::GetConsoleMode(osHandle(fd), &mode) != 0 &&
           (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

TerminalSize terminalSize(int fd) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(osHandle(fd), &info)) {
        return {};
    }
    return {info.srWindow.Bottom - info.srWindow.Top + 1,
            info.srWindow.Right - info.srWindow.Left + 1};
}

namespace {

/// The console modes of standard output and standard error as the program found them.
struct ConsoleModes {
    HANDLE output = nullptr;
    DWORD outputMode = 0;
    HANDLE error = nullptr;
    DWORD errorMode = 0;
};
ConsoleModes foundModes;

/// Turns on escape sequences on console; true when the console took them. A console that
/// knows none (the classic console before Windows 10) refuses the mode, and then shows the
/// program's plain lines.
bool askForEscapeSequences(HANDLE console, DWORD& foundMode) {
    if (!::GetConsoleMode(console, &foundMode)) {
        return false; // redirected: a file or a pipe takes the plain lines
    }
    return ::SetConsoleMode(console, foundMode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// The console is the shell's again after the program: it gets its modes back as they were.
void restoreConsoleModes() {
    if (foundModes.output != nullptr) {
        ::SetConsoleMode(foundModes.output, foundModes.outputMode);
    }
    if (foundModes.error != nullptr) {
        ::SetConsoleMode(foundModes.error, foundModes.errorMode);
    }
}

} // namespace

// The progress lines redraw in place with escape sequences, which a console shows only once
// asked to; where it cannot, the lines come plain.
void prepareStandardStreams() {
    ::SetConsoleOutputCP(CP_UTF8);
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    if (askForEscapeSequences(output, foundModes.outputMode)) {
        foundModes.output = output;
    }
    if (askForEscapeSequences(error, foundModes.errorMode)) {
        foundModes.error = error;
    }
    std::atexit(restoreConsoleModes);
    ::_setmode(kStandardOutput, _O_BINARY); // the program's own line ends, and UTF-8 unchanged
    ::_setmode(kStandardError, _O_BINARY);
}

ConsoleTitle::ConsoleTitle(const std::string& title) {
    wchar_t previous[1024] = {};
    ::SetLastError(ERROR_SUCCESS); // an empty title is a length of 0 too, without an error
    if (::GetConsoleTitleW(previous, sizeof previous / sizeof previous[0]) == 0 &&
        ::GetLastError() != ERROR_SUCCESS) {
        return; // no console, or none whose title can be read back
    }
    previous_ = narrow(previous);
    changed_ = ::SetConsoleTitleW(widen(title).c_str()) != 0;
}

ConsoleTitle::~ConsoleTitle() {
    if (changed_) {
        ::SetConsoleTitleW(widen(previous_).c_str());
    }
}

} // namespace sys
