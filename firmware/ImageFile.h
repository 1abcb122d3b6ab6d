#pragma once

#include "firmware/FirmwareImage.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The image file as the operating system holds it. Per system: ImageFilePosix.cpp,
// ImageFileWin.cpp; the texts of its errors are built by the portable functions below, so they
// read the same everywhere.
namespace firmware {

/// The characters that end a folder's name in a path: "/" here, also "\" on Windows.
extern const char kPathSeparators[];

/// An image file opened for reading, closed however the load ends. Opens without any lock or
/// sharing restriction, so that the file stays usable by others, and never waits: only a
/// regular file is read, and anything else (a folder, a FIFO or pipe, a socket, a device, also
/// behind a link) is refused.
class ImageFile {
public:
    /// Throws ImageLoadError when path cannot be opened or is no regular file.
    explicit ImageFile(const std::string& path);
    ~ImageFile();
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    /// The file's size in bytes as it stands now. Throws ImageLoadError.
    std::int64_t sizeBytes() const;

    /// Reads up to count bytes into target, continuing after short reads; returns how many
    /// arrived before the end of the file (fewer when it shrank since its size was taken).
    /// Throws ImageLoadError on a read error.
    std::size_t readUpTo(std::uint8_t* target, std::size_t count) const;

private:
    std::string path_;
    std::intptr_t handle_; ///< a file descriptor, or a Windows HANDLE
};

/// What stands at a path instead of a regular file.
enum class NodeKind { Folder, Fifo, Socket, Device };

/// "Cannot open file "path". reason", reason being the system's text for the failure.
ImageLoadError cannotOpenError(const std::string& path, const std::string& reason);
/// "Cannot open file "path". It is a ..., not a regular file".
ImageLoadError notRegularFileError(const std::string& path, NodeKind kind);
/// "Cannot read file "path". reason".
ImageLoadError cannotReadError(const std::string& path, const std::string& reason);

} // namespace firmware
