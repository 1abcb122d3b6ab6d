// The settings file on Windows: zelmdev.conf in the user's profile folder.
#include "serial/ComError.h"
#include "settings/IniFileSystem.h"
#include "text/WideText.h"

#include <cwchar>
#include <windows.h>

// clang-format off
// initguid.h between windows.h and the headers that declare them: the known folders'
// identifiers are defined here, not taken from a library.
#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

namespace settings {

extern const char kFolderSeparator[] = "\\";

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// ERROR_DIRECTORY_NOT_SUPPORTED, "An operation is not supported on a directory", which the
// MinGW headers do not name.
constexpr DWORD kErrorFolderNotSupported = 336;

FileError openError(const std::string& path, DWORD error) {
    return cannotOpenError(path, static_cast<int>(error),
                           serial::systemErrorText(static_cast<int>(error)));
}

FileError createError(const std::string& path, DWORD error) {
    return cannotCreateError(path, static_cast<int>(error),
                             serial::systemErrorText(static_cast<int>(error)));
}

/// A file handle closed however the read or write ends.
class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() {
        if (valid()) {
            ::CloseHandle(handle_);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    /// Closes now; returns 0, or the error of a failing close.
    DWORD close() {
        const HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return ::CloseHandle(handle) ? 0 : ::GetLastError();
    }

private:
    HANDLE handle_;
};

std::wstring environmentVariable(const wchar_t* name) {
    DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    while (size > 0) {
        std::wstring value(size, L'\0');
        const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
        if (length < size) {
            value.resize(length);
            return value;
        }
        size = length; // it grew in between: ask again with room for the new value
    }
    return {};
}

bool isFolder(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

} // namespace

std::string homeFolderFromEnvironment() {
    return text::narrow(environmentVariable(L"USERPROFILE"));
}

std::string accountHomeFolder() {
    PWSTR folder = nullptr;
    std::string home;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Profile, KF_FLAG_DEFAULT, nullptr, &folder))) {
        home = text::narrow(folder);
    }
    ::CoTaskMemFree(folder);
    return home;
}

// A folder or a device (a console, a COM port, a pipe) is no settings file, and is refused by
// name; only a missing one is no file yet.
std::optional<QByteArray> readRegularFile(const std::string& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    const std::wstring widePath = text::widen(path);
    const DWORD attributes = ::GetFileAttributesW(widePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (const DWORD error = ::GetLastError(); !isMissing(error)) {
            throw openError(path, error);
        }
        return std::nullopt;
    }
    if (isFolder(attributes)) {
        throw notRegularFileToReadError(path, NodeKind::Folder,
                                        static_cast<int>(kErrorFolderNotSupported));
    }
    FileHandle file(::CreateFileW(widePath.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        throw openError(path, ::GetLastError());
    }
    if (const DWORD type = ::GetFileType(file.get()); type != FILE_TYPE_DISK) {
        // A named pipe waits for its other end as a FIFO does.
        throw notRegularFileToReadError(
            path, type == FILE_TYPE_PIPE ? NodeKind::Fifo : NodeKind::Device, 0);
    }
    QByteArray bytes;
    char buffer[16 * 1024];
    for (;;) {
        DWORD count = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr)) {
            throw openError(path, ::GetLastError());
        }
        if (count == 0) {
            return bytes;
        }
        if (bytes.size() + count > kLargestSettingsFileBytes) {
            throw tooLargeError(path, ERROR_FILE_TOO_LARGE);
        }
        bytes.append(buffer, count);
    }
}

namespace {

/// The settings file as it stands before the write.
struct Target {
    std::wstring path; // the file itself, behind any links
    bool exists = false;
    DWORD attributes = 0; // the file's own, not those of a link to it
};

/// What the new file takes over from the old one besides its access rights.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

std::wstring finalPathOf(HANDLE file, const std::wstring& path) {
    std::wstring finalPath(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(
            file, finalPath.data(), static_cast<DWORD>(finalPath.size()), FILE_NAME_NORMALIZED);
        if (length == 0) {
            return path; // the system cannot say: the path as named still leads there
        }
        if (length < finalPath.size()) {
            finalPath.resize(length);
            return finalPath;
        }
        finalPath.resize(length);
    }
}

// Anything but a regular file (a folder, a device, a pipe) is not the settings file: replacing
// it, or writing into it, would do harm or block. Opening the file for writing asks whether the
// user may write it (its access rights and its read-only attribute), as writing it in place
// would, and leads through any links to the file itself.
Target targetOf(const std::string& path) {
    const std::wstring widePath = text::widen(path);
    const DWORD attributes = ::GetFileAttributesW(widePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (const DWORD error = ::GetLastError(); !isMissing(error)) {
            throw createError(path, error);
        }
        return {widePath, false};
    }
    if (isFolder(attributes)) {
        throw createError(path, kErrorFolderNotSupported);
    }
    FileHandle file(::CreateFileW(widePath.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        throw createError(path, ::GetLastError());
    }
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        throw notRegularFileError(path);
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file.get(), &information)) {
        throw createError(path, ::GetLastError());
    }
    // Windows refuses to open a read-only file for writing, unless the program may bypass the
    // checks (wine run by root): the file's own rule holds for every user.
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        throw createError(path, ERROR_ACCESS_DENIED);
    }
    return {finalPathOf(file.get(), widePath), true, information.dwFileAttributes};
}

// Returns 0, or the error of the failing call.
DWORD writeAll(HANDLE file, QByteArrayView bytes) {
    const char* next = bytes.data();
    qsizetype remaining = bytes.size();
    while (remaining > 0) {
        DWORD written = 0;
        if (!::WriteFile(file, next, static_cast<DWORD>(remaining), &written, nullptr)) {
            return ::GetLastError();
        }
        next += written;
        remaining -= written;
    }
    return 0;
}

// A name beside the target that no file has yet: the target's own name with a unique ending.
// Returns the new file, or INVALID_HANDLE_VALUE with the reason in GetLastError().
HANDLE createTemporary(const std::wstring& target, std::wstring& temporary) {
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    const auto seed = static_cast<unsigned long long>(now.QuadPart) ^ ::GetCurrentProcessId();
    for (unsigned long long attempt = 0; attempt < 100; ++attempt) {
        wchar_t ending[16];
        std::swprintf(ending, sizeof ending / sizeof ending[0], L".%06llx",
                      (seed + attempt * 7919) & 0xFFFFFF);
        temporary = target + ending;
        const HANDLE file = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    return INVALID_HANDLE_VALUE;
}

// Returns 0, or the error of the failing call.
DWORD writeAndClose(FileHandle& file, QByteArrayView bytes) {
    if (const DWORD error = writeAll(file.get(), bytes); error != 0) {
        return error;
    }
    if (!::FlushFileBuffers(file.get())) {
        return ::GetLastError();
    }
    return file.close();
}

// ReplaceFileW gives the new file the old one's access rights; its attributes are set here
// as well, since not every system's ReplaceFileW takes them over (wine's does not). A new
// settings file gets what its folder gives. Returns 0, or the error.
DWORD moveIntoPlace(const Target& target, const std::wstring& temporary) {
    if (!target.exists) {
        return ::MoveFileExW(temporary.c_str(), target.path.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   ? 0
                   : ::GetLastError();
    }
    const DWORD kept = target.attributes & kKeptAttributes;
    if (!::SetFileAttributesW(temporary.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL)) {
        return ::GetLastError();
    }
    return ::ReplaceFileW(target.path.c_str(), temporary.c_str(), nullptr, 0, nullptr, nullptr)
               ? 0
               : ::GetLastError();
}

// Where the old file may be written but not removed (its access rights allow no deleting, or
// its own could not be given to the new file), it is written in place.
bool refusedByTheOldFile(DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

enum class Replaced { Yes, NeedsWriteInPlace };

// Truncating the file and writing it in place would lose the user's other sections when the
// write fails half-way, so the bytes go to a temporary file beside it that takes its place
// only once they are all on disk. Where the folder refuses that file, or the old file refuses
// to be replaced, the file is to be written in place.
Replaced replaceByRename(const std::string& path, const Target& target, QByteArrayView bytes) {
    std::wstring temporary;
    FileHandle file(createTemporary(target.path, temporary));
    if (!file.valid()) {
        const DWORD error = ::GetLastError();
        if (target.exists && error == ERROR_ACCESS_DENIED) {
            return Replaced::NeedsWriteInPlace;
        }
        throw createError(path, error);
    }
    DWORD error = writeAndClose(file, bytes);
    bool refusedByOldFile = false;
    if (error == 0) {
        error = moveIntoPlace(target, temporary);
        refusedByOldFile = target.exists && refusedByTheOldFile(error);
    }
    if (error == 0) {
        return Replaced::Yes;
    }
    if (file.valid()) {
        file.close();
    }
    ::DeleteFileW(temporary.c_str());
    if (refusedByOldFile) {
        return Replaced::NeedsWriteInPlace;
    }
    throw createError(path, error);
}

// The way out for a file that cannot be replaced: a failure half-way leaves it damaged.
void writeInPlace(const std::string& path, const Target& target, QByteArrayView bytes) {
    FileHandle file(::CreateFileW(target.path.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        throw createError(path, ::GetLastError());
    }
    DWORD error = 0;
    if (!::SetFilePointerEx(file.get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN) ||
        !::SetEndOfFile(file.get())) {
        error = ::GetLastError();
    }
    if (error == 0) {
        error = writeAndClose(file, bytes);
    }
    if (error != 0) {
        throw createError(path, error);
    }
}

} // namespace

void replaceFile(const std::string& path, QByteArrayView bytes) {
    const Target target = targetOf(path);
    if (replaceByRename(path, target, bytes) == Replaced::NeedsWriteInPlace) {
        writeInPlace(path, target, bytes);
    }
}

} // namespace settings
