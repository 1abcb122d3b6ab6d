#include "cli/SystemFiles.h"

#include "serial/ComError.h"
#include "text/WideText.h"

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

namespace cli {

namespace {

HANDLE osHandle(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

/// The volume and index that name a file, whatever path leads to it.
struct FileIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool operator==(const FileIdentity&) const = default;
};

bool identityOf(HANDLE file, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) {
        return false;
    }
    identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

/// Asks without opening for reading or writing, so that naming a COM port opens no port.
bool identityOf(const std::string& path, FileIdentity& identity) {
    const DWORD attributes = ::GetFileAttributesW(text::widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    const HANDLE file = ::CreateFileW(text::widen(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool known = ::GetFileType(file) == FILE_TYPE_DISK && identityOf(file, identity);
    ::CloseHandle(file);
    return known;
}

} // namespace

int openForWriting(const std::string& path, bool append, int& errorNumber, bool& created) {
    const int flags = _O_BINARY | _O_NOINHERIT | (append ? _O_APPEND : 0);
    const int access = append ? _O_RDWR : _O_WRONLY;
    const std::wstring widePath = text::widen(path);
    for (;;) {
        // An existing file is opened as it is; a missing one is made only by this exclusive
        // create, so that created is true for exactly the file this call brought into being.
        int fd = -1;
        errorNumber = ::_wsopen_s(&fd, widePath.c_str(), access | flags, _SH_DENYNO, 0);
        if (errorNumber == EACCES && access == _O_RDWR) {
            errorNumber = ::_wsopen_s(&fd, widePath.c_str(), _O_WRONLY | flags, _SH_DENYNO, 0);
        }
        if (errorNumber != ENOENT) {
            created = false;
            return errorNumber == 0 ? fd : -1;
        }
        errorNumber = ::_wsopen_s(&fd, widePath.c_str(), access | flags | _O_CREAT | _O_EXCL,
                                  _SH_DENYNO, _S_IREAD | _S_IWRITE);
        if (errorNumber != EEXIST) {
            created = errorNumber == 0;
            return errorNumber == 0 ? fd : -1;
        }
    }
}

int removeFile(const std::string& path) {
    return ::_wunlink(text::widen(path).c_str()) != 0 ? errno : 0;
}

std::string refusalToWrite(int fd, const std::vector<std::string>& filesInUse) {
    const HANDLE target = osHandle(fd);
    FileIdentity identity;
    if (::GetFileType(target) != FILE_TYPE_DISK) {
        return "It exists and is not a regular file";
    }
    if (!identityOf(target, identity)) {
        return serial::systemErrorText(static_cast<int>(::GetLastError()));
    }
    for (const std::string& inUse : filesInUse) {
        FileIdentity other;
        if (identityOf(inUse, other) && other == identity) {
            return "It is " + inUse + ", which this run reads or writes";
        }
    }
    return {};
}

bool existsAsOtherThanFile(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(text::widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int emptyCheckedFile(int fd) {
    return ::_chsize_s(fd, 0);
}

int writeAll(int fd, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const auto chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
        const int taken = ::_write(fd, bytes.data() + written, chunk);
        if (taken <= 0) {
            return taken < 0 ? errno : EIO;
        }
        written += static_cast<std::size_t>(taken);
    }
    return 0;
}

long long writeOnce(int fd, std::string_view bytes, int& errorNumber) {
    const int written = ::_write(fd, bytes.data(), static_cast<unsigned>(bytes.size()));
    errorNumber = written < 0 ? errno : 0;
    return written;
}

bool endsInLineBreak(int fd) {
    const long long size = ::_filelengthi64(fd);
    if (size <= 0 || ::_lseeki64(fd, size - 1, SEEK_SET) < 0) {
        return true;
    }
    // Reading moves the position, which appending writes do not heed.
    char last = '\n';
    return ::_read(fd, &last, 1) != 1 || last == '\n';
}

long long filePosition(int fd, int& errorNumber) {
    const long long position = ::_telli64(fd);
    errorNumber = position < 0 ? errno : 0;
    return position;
}

long long fileSize(int fd, int& errorNumber) {
    const long long size = ::_filelengthi64(fd);
    errorNumber = size < 0 ? errno : 0;
    return size;
}

int truncateFile(int fd, long long sizeBytes) {
    return ::_chsize_s(fd, sizeBytes);
}

int closeFile(int fd) {
    return ::_close(fd) != 0 ? errno : 0;
}

// The C runtime's text for its errno values, copied out at once: a device's thread may ask
// while another does.
std::string fileErrorText(int errorNumber) {
    char text[256] = {};
    if (::strerror_s(text, sizeof text, errorNumber) != 0) {
        return "error " + std::to_string(errorNumber);
    }
    return text;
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
    return {info.srWindow.Bottom - info.srWindow.Top + 1, info.srWindow.Right - info.srWindow.Left + 1};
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
    previous_ = text::narrow(previous);
    changed_ = ::SetConsoleTitleW(text::widen(title).c_str()) != 0;
}

ConsoleTitle::~ConsoleTitle() {
    if (changed_) {
        ::SetConsoleTitleW(text::widen(previous_).c_str());
    }
}

} // namespace cli
