// The image file on Windows.
#include "firmware/ImageFile.h"
#include "serial/ComError.h"
#include "text/WideText.h"

#include <algorithm>
#include <windows.h>

namespace firmware {

extern const char kPathSeparators[] = "/\\";

namespace {

HANDLE handleOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

std::string lastErrorText() {
    return serial::systemErrorText(static_cast<int>(::GetLastError()));
}

NodeKind kindOfFileType(DWORD type) {
    // A named pipe waits for its other end as a FIFO does; sockets are pipes to GetFileType.
    return type == FILE_TYPE_PIPE ? NodeKind::Fifo : NodeKind::Device;
}

// A folder cannot be opened as a file at all, so it is named for what it is before trying.
// Every sharing is allowed, so that the image file stays usable by others (an editor, the
// build that made it) while it is read.
HANDLE openRegularFile(const std::string& path) {
    const std::wstring widePath = text::widen(path);
    const DWORD attributes = ::GetFileAttributesW(widePath.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        throw notRegularFileError(path, NodeKind::Folder);
    }
    const HANDLE file = ::CreateFileW(widePath.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw cannotOpenError(path, lastErrorText());
    }
    if (const DWORD type = ::GetFileType(file); type != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        throw notRegularFileError(path, kindOfFileType(type));
    }
    return file;
}

} // namespace

ImageFile::ImageFile(const std::string& path)
    : path_(path), handle_(reinterpret_cast<std::intptr_t>(openRegularFile(path))) {}

ImageFile::~ImageFile() {
    ::CloseHandle(handleOf(handle_));
}

std::int64_t ImageFile::sizeBytes() const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handleOf(handle_), &size)) {
        throw cannotOpenError(path_, lastErrorText());
    }
    return size.QuadPart;
}

std::size_t ImageFile::readUpTo(std::uint8_t* target, std::size_t count) const {
    constexpr std::size_t kLargestRead = 1024 * 1024; // a DWORD's worth would do; this is plenty
    std::size_t received = 0;
    while (received < count) {
        const auto asked = static_cast<DWORD>(std::min(count - received, kLargestRead));
        DWORD got = 0;
        if (!::ReadFile(handleOf(handle_), target + received, asked, &got, nullptr)) {
            throw cannotReadError(path_, lastErrorText());
        }
        if (got == 0) {
            break; // the file shrank since its size was taken
        }
        received += got;
    }
    return received;
}

} // namespace firmware
