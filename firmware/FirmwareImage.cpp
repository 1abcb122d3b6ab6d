#include "firmware/FirmwareImage.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace firmware {

namespace {

std::string fileError(const char* what, const std::string& path, int errorNumber) {
    return std::string(what) + " \"" + path + "\". " + std::strerror(errorNumber);
}

/// An open file descriptor that is closed however the load ends.
class ReadOnlyFile {
public:
    /// Opens without any lock or sharing restriction: the image file stays usable by others.
    explicit ReadOnlyFile(const std::string& path)
        : path_(path), fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_ < 0) {
            const int openError = errno;
            throw std::runtime_error(fileError("Cannot open file", path_, openError));
        }
    }
    ~ReadOnlyFile() { ::close(fd_); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    std::int64_t sizeBytes() const {
        struct stat status {};
        if (::fstat(fd_, &status) != 0) {
            const int statError = errno;
            throw std::runtime_error(fileError("Cannot read file", path_, statError));
        }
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
                throw std::runtime_error(fileError("Cannot read file", path_, readError));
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
    const ReadOnlyFile file(path);
    const std::int64_t fileBytes = file.sizeBytes();
    // A larger image would leave no room for the upload's filler behind it.
    if (fileBytes > kImageLimitBytes) {
        return {LoadOutcome::TooLarge, fileBytes};
    }
    // The buffer is overwritten from here on: should the read fail, no earlier size may be
    // left pointing into half-replaced bytes.
    fileSize = 0;
    if (fileBytes > 0) {
        fileSize = static_cast<std::int32_t>(
            file.readUpTo(buffer.data(), static_cast<std::size_t>(fileBytes)));
    }
    return {LoadOutcome::Loaded, fileBytes};
}

std::string loadedReport(std::int32_t fileSize) {
    return "Firmware file loaded.\r\nProgram size: " + std::to_string(fileSize) +
           " bytes.\r\nNow push Update button to write Firmware into Zelmaris Doser memory.";
}

std::string tooLargeReport(std::int64_t fileBytes) {
    return "Firmware file is too large: " + std::to_string(fileBytes) + " bytes; the limit is " +
           std::to_string(kImageLimitBytes) + " bytes.";
}

} // namespace firmware
