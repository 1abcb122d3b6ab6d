#pragma once

// What the command line asks of the system for the files and streams it writes: its trace and
// record files, standard output and standard error. Per system: SystemFilesPosix.cpp,
// SystemFilesWin.cpp; descriptors are the C library's on both (POSIX file descriptors, or the
// Windows C runtime's).

#include <string>
#include <string_view>
#include <vector>

namespace cli {

/// The standard streams' descriptors.
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

/// Opens path for writing, creating it when missing, without emptying it and without waiting
/// for whatever is there (a FIFO, a device). A file opened to append to is opened for reading
/// too where its permissions allow, so that its last line can be looked at. Returns the
/// descriptor, or -1 with the system's error number in errorNumber; created tells whether this
/// call made the file, so that a refusal can take it away again.
int openForWriting(const std::string& path, bool append, int& errorNumber, bool& created);

/// Removes the file at path; 0 or the error number.
int removeFile(const std::string& path);

/// Why a record of this run may not be written into the file open as fd, or empty when it may:
/// it is no regular file (a device, a FIFO), or it is one of filesInUse (the image, the ports).
std::string refusalToWrite(int fd, const std::vector<std::string>& filesInUse);

/// Whether path names something that is not a regular file (a folder, a device, a FIFO).
bool existsAsOtherThanFile(const std::string& path);

/// Empties the checked file and lets its writes wait as a file's do; 0 or the error number.
int emptyCheckedFile(int fd);

/// Writes all of bytes, waiting while a non-blocking descriptor is full; 0 or the error number.
int writeAll(int fd, std::string_view bytes);

/// One write of the whole of bytes, retried only when interrupted before writing anything:
/// records stay whole among other programs' records. The bytes taken, or -1 with errorNumber.
long long writeOnce(int fd, std::string_view bytes, int& errorNumber);

/// Whether the file open as fd is empty or ends in a line break. A file that cannot be read
/// through fd counts as ending in one: nothing is known against it.
bool endsInLineBreak(int fd);

/// Where the next write through fd would start, or -1 with errorNumber; after an appending
/// write, the end of what it wrote.
long long filePosition(int fd, int& errorNumber);

/// The size of the file open as fd in bytes, or -1 with errorNumber.
long long fileSize(int fd, int& errorNumber);

/// Cuts the file open as fd to sizeBytes; 0 or the error number.
int truncateFile(int fd, long long sizeBytes);

/// Closes fd; 0 or the error number.
int closeFile(int fd);

/// The system's text for an error number of these calls.
std::string fileErrorText(int errorNumber);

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

} // namespace cli
