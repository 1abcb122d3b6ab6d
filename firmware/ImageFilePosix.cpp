// The image file on Linux and macOS.
#include "firmware/ImageFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace firmware {

extern const char kPathSeparators[] = "/";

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

// Opening a FIFO waits for a writer, and reading a device node may never end: only the bytes
// of a regular file are an image.
void refuseUnlessRegularFile(const std::string& path, mode_t mode) {
    if (!S_ISREG(mode)) {
        throw notRegularFileError(path, kindOfNode(mode));
    }
}

int descriptorOf(std::intptr_t handle) {
    return static_cast<int>(handle);
}

// Looked at before opening, since opening a device node may already act on the device.
// Non-blocking, so that a FIFO put in the file's place since it was looked at cannot hold the
// open up.
int openRegularFile(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        refuseUnlessRegularFile(path, status.st_mode);
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        throw cannotOpenError(path, std::strerror(errno));
    }
    return fd;
}

} // namespace

ImageFile::ImageFile(const std::string& path) : path_(path), handle_(openRegularFile(path)) {}

ImageFile::~ImageFile() {
    ::close(descriptorOf(handle_));
}

std::int64_t ImageFile::sizeBytes() const {
    struct stat status {};
    if (::fstat(descriptorOf(handle_), &status) != 0) {
        throw cannotOpenError(path_, std::strerror(errno));
    }
    refuseUnlessRegularFile(path_, status.st_mode);
    return status.st_size;
}

std::size_t ImageFile::readUpTo(std::uint8_t* target, std::size_t count) const {
    std::size_t received = 0;
    while (received < count) {
        const ssize_t got = ::read(descriptorOf(handle_), target + received, count - received);
        if (got < 0) {
            const int readError = errno;
            if (readError == EINTR) {
                continue;
            }
            throw cannotReadError(path_, std::strerror(readError));
        }
        if (got == 0) {
            break; // the file shrank since its size was taken
        }
        received += static_cast<std::size_t>(got);
    }
    return received;
}

} // namespace firmware
