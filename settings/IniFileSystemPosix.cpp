// The settings file on Linux and macOS.
#include "settings/IniFileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace settings {

extern const char kFolderSeparator[] = "/";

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

FileError openError(const std::string& path, int errorNumber) {
    return cannotOpenError(path, errorNumber, std::strerror(errorNumber));
}

FileError createError(const std::string& path, int errorNumber) {
    return cannotCreateError(path, errorNumber, std::strerror(errorNumber));
}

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
void refuseToReadUnlessRegularFile(const std::string& path, mode_t mode) {
    if (!S_ISREG(mode)) {
        throw notRegularFileToReadError(path, kindOfNode(mode), S_ISDIR(mode) ? EISDIR : 0);
    }
}

// Whether a regular file is there. Nothing there at all (also a link that leads nowhere, or a
// home that is no folder) is no settings file yet; anything else that stands there is refused,
// looked at before it is opened.
bool regularFileIsThere(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return false;
        }
        throw openError(path, error);
    }
    refuseToReadUnlessRegularFile(path, status.st_mode);
    return true;
}

// Non-blocking and asked again through the descriptor, should a FIFO or a device have taken
// the file's place since it was looked at.
QByteArray readAllBytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throw openError(path, error);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        throw openError(path, error);
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        refuseToReadUnlessRegularFile(path, status.st_mode);
    }
    QByteArray bytes;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0 && bytes.size() + count > kLargestSettingsFileBytes) {
            ::close(fd);
            throw tooLargeError(path, EFBIG);
        }
        if (count > 0) {
            bytes.append(buffer, count);
        } else if (count == 0) {
            break;
        } else if (errno != EINTR) {
            const int error = errno;
            ::close(fd);
            throw openError(path, error);
        }
    }
    ::close(fd);
    return bytes;
}

} // namespace

std::optional<QByteArray> readRegularFile(const std::string& path) {
    if (path.empty() || !regularFileIsThere(path)) {
        return std::nullopt;
    }
    return readAllBytes(path);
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

// Returns 0, or errno of the failing call.
int writeAll(int fd, QByteArrayView bytes) {
    const char* next = bytes.data();
    qsizetype remaining = bytes.size();
    while (remaining > 0) {
        const ssize_t written = ::write(fd, next, static_cast<size_t>(remaining));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        next += written;
        remaining -= written;
    }
    return 0;
}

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

/// The settings file as it stands before the write: where its bytes live and what it is.
struct Target {
    std::string path; // the file itself, behind any links
    bool exists = false;
    struct stat status {};
};

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A settings file that is a symbolic link keeps being one: the new contents go to the file the
// link leads to, which a dangling link names but which need not exist yet.
Target targetOf(const std::string& path) {
    Target target{path};
    for (int links = 0; links <= kMostLinksFollowed; ++links) {
        if (::lstat(target.path.c_str(), &target.status) != 0) {
            if (errno != ENOENT) {
                throw createError(path, errno);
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
            throw createError(path, errno);
        }
        linked.resize(static_cast<std::size_t>(length));
        target.path = linked.starts_with('/') ? linked : folderOf(target.path) + linked;
    }
    throw createError(path, ELOOP);
}

// Anything but a regular file (a device node, a FIFO, a socket, a folder) is not the settings
// file: replacing it, or writing into it, would do harm or block.
void refuseUnlessRegularFile(const std::string& path, const struct stat& status) {
    if (S_ISREG(status.st_mode)) {
        return;
    }
    if (S_ISDIR(status.st_mode)) {
        throw createError(path, EISDIR);
    }
    throw notRegularFileError(path);
}

// The old in-place write, for a file whose folder refuses a temporary file beside it or whose
// owner a new file could not take over. A failure half-way leaves the file damaged, so it is
// only the way out.
void writeInPlace(const std::string& path, int fd, QByteArrayView bytes) {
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
        throw createError(path, error);
    }
}

// Returns 0, or errno of the failing call.
int fillTemporary(int fd, QByteArrayView bytes, mode_t mode) {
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

// Truncating the file and writing it in place would lose the user's other sections when the
// write fails half-way, so the bytes go to a temporary file beside it that replaces it in one
// rename only once they are all on disk. That file must first get the owner and group of the
// one it replaces; where it cannot (only root may give a file away) or where the folder refuses
// it, the file is to be written in place.
Replaced replaceByRename(const std::string& path, const Target& target, QByteArrayView bytes) {
    std::string temporary = target.path + ".XXXXXX";
    Descriptor file(::mkstemp(temporary.data()));
    if (file.get() < 0) {
        if (target.exists && (errno == EACCES || errno == EPERM)) {
            return Replaced::NeedsWriteInPlace;
        }
        throw createError(path, errno);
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
        throw createError(path, error);
    }
    return Replaced::Yes;
}

} // namespace

void replaceFile(const std::string& path, QByteArrayView bytes) {
    Target target = targetOf(path);
    if (!target.exists) {
        replaceByRename(path, target, bytes);
        return;
    }
    refuseUnlessRegularFile(path, target.status);
    // The rename needs only the folder's permission: ask the file itself whether the user may
    // write it, as writing it in place would. Non-blocking, should it have become a FIFO since.
    Descriptor file(::open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        throw createError(path, errno);
    }
    if (::fstat(file.get(), &target.status) != 0) {
        throw createError(path, errno);
    }
    refuseUnlessRegularFile(path, target.status);
    if (replaceByRename(path, target, bytes) == Replaced::NeedsWriteInPlace) {
        writeInPlace(path, file.get(), bytes);
    }
}

} // namespace settings
