#include "cli/SystemFiles.h"

#include "serial/ComError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli {

namespace {

// An inode number is unique within one device, so both must match. Hard links and followed
// symbolic links to one file then compare equal.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

int openForWriting(const std::string& path, bool append, int& errorNumber, bool& created) {
    // Non-blocking, so that a FIFO at path cannot hold the open up before it is refused.
    const int flags = O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : 0);
    // Appending asks for read access too, because endsInLineBreak reads the last byte back. On the
    // write-only fallback that read fails and the file counts as ending in a line break.
    const int access = append ? O_RDWR : O_WRONLY;
    for (;;) {
        // An existing file is opened as it is; a missing one is made only by this exclusive
        // create, so that created is true for exactly the file this call brought into being.
        int fd = ::open(path.c_str(), access | flags);
        if (fd < 0 && errno == EACCES && access == O_RDWR) {
            fd = ::open(path.c_str(), O_WRONLY | flags); // a log the user may append to only
        }
        if (fd >= 0 || errno != ENOENT) {
            errorNumber = fd < 0 ? errno : 0;
            created = false;
            return fd;
        }
        fd = ::open(path.c_str(), access | flags | O_CREAT | O_EXCL, 0666);
        // EEXIST means that another process made the file between the two opens, so the loop goes
        // back and opens it as an existing one.
        if (fd >= 0 || errno != EEXIST) {
            errorNumber = fd < 0 ? errno : 0;
            created = fd >= 0;
            return fd;
        }
    }
}

int removeFile(const std::string& path) {
    return ::unlink(path.c_str()) != 0 ? errno : 0;
}

std::string refusalToWrite(int fd, const std::vector<std::string>& filesInUse) {
    struct stat target {};
    if (::fstat(fd, &target) != 0) {
        return fileErrorText(errno);
    }
    if (!S_ISREG(target.st_mode)) {
        return "It exists and is not a regular file";
    }
    for (const std::string& inUse : filesInUse) {
        struct stat other {};
        if (::stat(inUse.c_str(), &other) == 0 && sameFile(target, other)) {
            return "It is " + inUse + ", which this run reads or writes";
        }
    }
    return {};
}

bool existsAsOtherThanFile(const std::string& path) {
    struct stat existing {};
    return ::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode);
}

int emptyCheckedFile(int fd) {
    // Setting the flags to 0 ends the non-blocking mode of the open. It would clear O_APPEND as
    // well, so this suits a descriptor opened with append false.
    return ::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, 0) != 0 ? errno : 0;
}

int writeAll(int fd, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t taken = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (taken < 0 && errno == EINTR) {
            continue;
        }
        if (taken < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{fd, POLLOUT, 0}; // a descriptor someone made non-blocking
            ::poll(&ready, 1, -1);
            continue;
        }
        if (taken <= 0) {
            // A write that takes nothing and sets no error would repeat for ever, so it is
            // reported as EIO.
            return taken < 0 ? errno : EIO;
        }
        written += static_cast<std::size_t>(taken);
    }
    return 0;
}

// Makes no second write after a short one: the count taken goes back to the caller, who must
// compare it with the size.
long long writeOnce(int fd, std::string_view bytes, int& errorNumber) {
    ssize_t written = -1;
    do {
        written = ::write(fd, bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    errorNumber = written < 0 ? errno : 0;
    return written;
}

bool endsInLineBreak(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_size == 0) {
        return true;
    }
    char last = '\n';
    // pread leaves the file position alone. An empty or unreadable file answers true.
    return ::pread(fd, &last, 1, status.st_size - 1) != 1 || last == '\n';
}

long long filePosition(int fd, int& errorNumber) {
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    errorNumber = position < 0 ? errno : 0;
    return position;
}

long long fileSize(int fd, int& errorNumber) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        errorNumber = errno;
        return -1;
    }
    errorNumber = 0;
    return status.st_size;
}

int truncateFile(int fd, long long sizeBytes) {
    return ::ftruncate(fd, static_cast<off_t>(sizeBytes)) != 0 ? errno : 0;
}

int closeFile(int fd) {
    return ::close(fd) != 0 ? errno : 0;
}

// The serial layer's text: strerror_r in the C locale, which a device's thread may call while
// another does, where strerror may hand both the same buffer.
std::string fileErrorText(int errorNumber) {
    return serial::systemErrorText(errorNumber);
}

bool isTerminal(int fd) {
    return ::isatty(fd) != 0;
}

TerminalSize terminalSize(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0) {
        return {};
    }
    return {size.ws_row, size.ws_col};
}

void prepareStandardStreams() {
    // Terminals take UTF-8 and escape sequences as they are.
}

// A terminal's title can be set by an escape sequence but not read back, so it is left as the
// user's shell keeps it.
ConsoleTitle::ConsoleTitle(const std::string& /*title*/) {}

ConsoleTitle::~ConsoleTitle() = default;

} // namespace cli
