#include "system/Files.h"
#include "system/SystemText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

extern const char kFolderSeparator[] = "/";
extern const char kPathSeparators[] = "/";

bool FileFailed::missing() const {
    return !notRegular_ && (errorNumber_ == ENOENT || errorNumber_ == ENOTDIR);
}

bool FileFailed::tooLarge() const {
    return !notRegular_ && errorNumber_ == EFBIG;
}

namespace {

NodeKind kindOfNode(mode_t mode) {
    if (S_ISDIR(mode)) {
        return NodeKind::Folder;
    }
    if (S_ISFIFO(mode)) {
        return NodeKind::Fifo;
    }
    if (S_ISSOCK(mode)) {
        return NodeKind::Socket;
    }
    return NodeKind::Device;
}

// Opening a FIFO waits for a writer, opening a serial device may act on the device, and
// reading a device may never end: anything but a regular file is refused by name.
void refuseToReadUnlessRegularFile(mode_t mode) {
    if (!S_ISREG(mode)) {
        throw FileFailed(kindOfNode(mode), S_ISDIR(mode) ? EISDIR : 0);
    }
}

int descriptorOf(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// Looked at before opening, since opening a device node may already act on the device.
// Non-blocking, and asked again through the descriptor, should a FIFO or a device have taken
// the file's place since it was looked at.
int openRegularFile(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        throw FileFailed(errno);
    }
    refuseToReadUnlessRegularFile(status.st_mode);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        throw FileFailed(errno);
    }
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        throw FileFailed(error);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        refuseToReadUnlessRegularFile(status.st_mode);
    }
    return fd;
}

} // namespace

ReadableFile::ReadableFile(const std::string& path) : handle_(openRegularFile(path)) {}

ReadableFile::~ReadableFile() {
    ::close(descriptorOf(handle_));
}

std::int64_t ReadableFile::sizeBytes() const {
    struct stat status {};
    if (::fstat(descriptorOf(handle_), &status) != 0) {
        throw FileFailed(errno);
    }
    return status.st_size;
}

std::size_t ReadableFile::readUpTo(std::uint8_t* target, std::size_t count) const {
    std::size_t received = 0;
    while (received < count) {
        const ssize_t got = ::read(descriptorOf(handle_), target + received, count - received);
        if (got < 0) {
            const int readError = errno;
            if (readError == EINTR) {
                continue;
            }
            throw FileFailed(readError);
        }
        if (got == 0) {
            break; // the file shrank since its size was taken
        }
        received += static_cast<std::size_t>(got);
    }
    return received;
}

std::string ReadableFile::readAll(std::size_t largestBytes) const {
    std::string bytes;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t count = ::read(descriptorOf(handle_), buffer, sizeof buffer);
        if (count > 0 && bytes.size() + static_cast<std::size_t>(count) > largestBytes) {
            throw FileFailed(EFBIG);
        }
        if (count > 0) {
            bytes.append(buffer, static_cast<std::size_t>(count));
        } else if (count == 0) {
            return bytes;
        } else if (errno != EINTR) {
            throw FileFailed(errno);
        }
    }
}

std::string homeFolderFromEnvironment() {
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : "";
}

std::string accountHomeFolder() {
    std::vector<char> buffer(16 * 1024);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr) {
        return {};
    }
    return found->pw_dir;
}

namespace {

mode_t newFileMode() {
    // The umask can only be read by setting it; the program has one thread, so putting it back
    // at once leaves no window in which another file could be created with the wrong mask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

constexpr int kMostLinksFollowed = 40; // as the kernel's own limit, after which ELOOP

/// A descriptor closed however the write ends.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    /// Closes now and returns 0, or errno of a failing close (which may report a lost write).
    int close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

/// The file as it stands before the write: where its bytes live and what it is.
struct Target {
    std::string path; // the file itself, behind any links
    bool exists = false;
    struct stat status {};
};

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A file that is a symbolic link keeps being one: the new contents go to the file the
// link leads to, which a dangling link names but which need not exist yet.
Target targetOf(const std::string& path) {
    Target target{path};
    for (int links = 0; links <= kMostLinksFollowed; ++links) {
        if (::lstat(target.path.c_str(), &target.status) != 0) {
            if (errno != ENOENT) {
                throw FileFailed(errno);
            }
            return target;
        }
        if (!S_ISLNK(target.status.st_mode)) {
            target.exists = true;
            return target;
        }
        std::string linked(PATH_MAX, '\0');
        const ssize_t length = ::readlink(target.path.c_str(), linked.data(), linked.size());
        if (length < 0) {
            throw FileFailed(errno);
        }
        linked.resize(static_cast<std::size_t>(length));
        target.path = linked.starts_with('/') ? linked : folderOf(target.path) + linked;
    }
    throw FileFailed(ELOOP);
}

// Anything but a regular file (a device node, a FIFO, a socket, a folder) is not the file
// to replace: replacing it, or writing into it, would do harm or block.
void refuseUnlessRegularFile(const struct stat& status) {
    if (S_ISREG(status.st_mode)) {
        return;
    }
    if (S_ISDIR(status.st_mode)) {
        throw FileFailed(EISDIR);
    }
    throw FileFailed(kindOfNode(status.st_mode), 0);
}

// The old in-place write, for a file whose folder refuses a temporary file beside it or whose
// owner a new file could not take over. A failure half-way leaves the file damaged, so it is
// only the way out.
void writeInPlace(int fd, std::string_view bytes) {
    int error = 0;
    if (::lseek(fd, 0, SEEK_SET) < 0 || ::ftruncate(fd, 0) != 0) {
        error = errno;
    }
    if (error == 0) {
        error = writeAll(fd, bytes);
    }
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (error != 0) {
        throw FileFailed(error);
    }
}

// Returns 0, or errno of the failing call.
int fillTemporary(int fd, std::string_view bytes, mode_t mode) {
    if (::fchmod(fd, mode) != 0) {
        return errno;
    }
    if (const int error = writeAll(fd, bytes); error != 0) {
        return error;
    }
    if (::fsync(fd) != 0) {
        return errno;
    }
    return 0;
}

enum class Replaced { Yes, NeedsWriteInPlace };

// Truncating the file and writing it in place would lose what it held when the
// write fails half-way, so the bytes go to a temporary file beside it that replaces it in one
// rename only once they are all on disk. That file must first get the owner and group of the
// one it replaces; where it cannot (only root may give a file away) or where the folder refuses
// it, the file is to be written in place.
Replaced replaceByRename(const Target& target, std::string_view bytes) {
    std::string temporary = target.path + ".XXXXXX";
    Descriptor file(::mkstemp(temporary.data()));
    if (file.get() < 0) {
        if (target.exists && (errno == EACCES || errno == EPERM)) {
            return Replaced::NeedsWriteInPlace;
        }
        throw FileFailed(errno);
    }
    if (target.exists && ::fchown(file.get(), target.status.st_uid, target.status.st_gid) != 0) {
        ::unlink(temporary.c_str());
        return Replaced::NeedsWriteInPlace;
    }
    // After the owner: changing the owner clears the set-user and set-group bits.
    const mode_t mode = target.exists ? target.status.st_mode & 07777 : newFileMode();
    int error = fillTemporary(file.get(), bytes, mode);
    if (const int closeError = file.close(); error == 0) {
        error = closeError;
    }
    if (error == 0 && ::rename(temporary.c_str(), target.path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        throw FileFailed(error);
    }
    return Replaced::Yes;
}

} // namespace

void replaceRegularFile(const std::string& path, std::string_view bytes) {
    Target target = targetOf(path);
    if (!target.exists) {
        replaceByRename(target, bytes);
        return;
    }
    refuseUnlessRegularFile(target.status);
    // The rename needs only the folder's permission: ask the file itself whether the user may
    // write it, as writing it in place would. Non-blocking, should it have become a FIFO since.
    Descriptor file(::open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        throw FileFailed(errno);
    }
    if (::fstat(file.get(), &target.status) != 0) {
        throw FileFailed(errno);
    }
    refuseUnlessRegularFile(target.status);
    if (replaceByRename(target, bytes) == Replaced::NeedsWriteInPlace) {
        writeInPlace(file.get(), bytes);
    }
}

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

int openForWriting(const std::string& path, bool append, int& errorNumber, bool& created) {
    // Non-blocking, so that a FIFO at path cannot hold the open up before it is refused.
    const int flags = O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : 0);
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
            return taken < 0 ? errno : EIO;
        }
        written += static_cast<std::size_t>(taken);
    }
    return 0;
}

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

std::string fileErrorText(int errorNumber) {
    return systemErrorText(errorNumber);
}

} // namespace sys
