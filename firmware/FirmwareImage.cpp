#include "firmware/FirmwareImage.h"

#include "text/Translate.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace firmware {

namespace {

std::string cannotOpen(const std::string& path, const std::string& reason) {
    return text::fill(text::translate("FirmwareImage", "Cannot open file \"%1\". %2"),
                      {path, reason});
}

ImageLoadError openError(const std::string& path, int errorNumber) {
    return ImageLoadError(cannotOpen(path, std::strerror(errorNumber)), false);
}

std::string kindOfNode(mode_t mode) {
    if (S_ISDIR(mode)) {
        return text::translate("FirmwareImage", "It is a folder, not a regular file");
    }
    if (S_ISFIFO(mode)) {
        return text::translate("FirmwareImage", "It is a FIFO, not a regular file");
    }
    if (S_ISSOCK(mode)) {
        return text::translate("FirmwareImage", "It is a socket, not a regular file");
    }
    return text::translate("FirmwareImage", "It is a device node, not a regular file");
}

// Opening a FIFO waits for a writer, and reading a device node may never end: only the bytes
// of a regular file are an image.
void refuseUnlessRegularFile(const std::string& path, mode_t mode) {
    if (!S_ISREG(mode)) {
        throw ImageLoadError(cannotOpen(path, kindOfNode(mode)), false);
    }
}

std::string tooSmallReason(std::int64_t fileBytes) {
    return text::fill(text::translate("FirmwareImage", "It has %1 bytes; the smallest image that "
                                                       "can be sent has %2 bytes"),
                      {std::to_string(fileBytes), std::to_string(kSmallestSentImageBytes)});
}

/// An open file descriptor that is closed however the load ends.
class ReadOnlyFile {
public:
    /// Opens without any lock or sharing restriction: the image file stays usable by others.
    /// Non-blocking, so that a FIFO put in the file's place since it was looked at cannot
    /// hold the open up.
    explicit ReadOnlyFile(const std::string& path)
        : path_(path), fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) {
        if (fd_ < 0) {
            throw openError(path_, errno);
        }
    }
    ~ReadOnlyFile() { ::close(fd_); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    /// The size of the regular file opened; throws for anything else.
    std::int64_t regularFileBytes() const {
        struct stat status {};
        if (::fstat(fd_, &status) != 0) {
            throw openError(path_, errno);
        }
        refuseUnlessRegularFile(path_, status.st_mode);
        return status.st_size;
    }

    /// Reads up to count bytes into target, continuing after short reads; returns how many
    /// arrived before the end of the file. Throws on a read error.
    std::size_t readUpTo(std::uint8_t* target, std::size_t count) const {
        std::size_t received = 0;
        while (received < count) {
            const ssize_t got = ::read(fd_, target + received, count - received);
            if (got < 0) {
                const int readError = errno;
                if (readError == EINTR) {
                    continue;
                }
                throw ImageLoadError(
                    text::fill(text::translate("FirmwareImage", "Cannot read file \"%1\". %2"),
                               {path_, std::strerror(readError)}),
                    true);
            }
            if (got == 0) {
                break; // the file shrank since its size was taken
            }
            received += static_cast<std::size_t>(got);
        }
        return received;
    }

private:
    std::string path_;
    int fd_;
};

} // namespace

ImageLoad loadImage(const std::string& path, FileBufferArray& buffer, std::int32_t& fileSize) {
    // Looked at before opening, since opening a device node may already act on the device.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        refuseUnlessRegularFile(path, status.st_mode);
    }
    const ReadOnlyFile file(path);
    const std::int64_t fileBytes = file.regularFileBytes();
    // A larger image would leave no room for the upload's filler behind it.
    if (fileBytes > kImageLimitBytes) {
        return {LoadOutcome::TooLarge, fileBytes};
    }
    if (fileBytes < kSmallestSentImageBytes) {
        throw ImageLoadError(
            text::fill(text::translate("FirmwareImage", "Cannot load file \"%1\". %2"),
                       {path, tooSmallReason(fileBytes)}),
            false);
    }
    // The buffer is overwritten from here on: should the read fail, no earlier size may be
    // left pointing into half-replaced bytes.
    fileSize = 0;
    fileSize = static_cast<std::int32_t>(
        file.readUpTo(buffer.data(), static_cast<std::size_t>(fileBytes)));
    return {LoadOutcome::Loaded, fileBytes};
}

std::string loadedReport(std::int32_t fileSize) {
    return text::translate("FirmwareImage", "Firmware file loaded.") + "\r\n" +
           text::fill(text::translate("FirmwareImage", "Program size: %1 bytes."),
                      {std::to_string(fileSize)}) +
           "\r\n" +
           text::translate("FirmwareImage",
                           "Now push Update button to write Firmware into Zelmaris Doser memory.");
}

std::string tooLargeReport(std::int64_t fileBytes) {
    return text::fill(
        text::translate("FirmwareImage",
                        "Firmware file is too large: %1 bytes; the limit is %2 bytes."),
        {std::to_string(fileBytes), std::to_string(kImageLimitBytes)});
}

std::string failedLoadReport() {
    return text::translate("FirmwareImage",
                           "Loading the firmware file failed: no firmware is loaded.");
}

} // namespace firmware
