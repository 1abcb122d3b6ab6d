#include "system/Files.h"
#include "system/SystemText.h"

#include <algorithm>
#include <cerrno>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

// clang-format off
// initguid.h between windows.h and the headers that declare them: the known folders'
// identifiers are defined here, not taken from a library.
#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

namespace sys {

extern const char kFolderSeparator[] = "\\";
extern const char kPathSeparators[] = "/\\";

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// ERROR_DIRECTORY_NOT_SUPPORTED, "An operation is not supported on a directory", which the
// MinGW headers do not name.
constexpr DWORD kErrorFolderNotSupported = 336;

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

int lastError() {
    return static_cast<int>(::GetLastError());
}

HANDLE handleOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

HANDLE osHandle(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// A folder cannot be opened as a file at all, so it is named for what it is before trying.
// Every sharing is allowed, so that the file stays usable by others (an editor, the build that
// made an image) while it is read. A named pipe waits for its other end as a FIFO does; sockets
// are pipes to GetFileType.
HANDLE openRegularFile(const std::string& path) {
    const std::wstring widePath = widen(path);
    const DWORD attributes = ::GetFileAttributesW(widePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        throw FileFailed(lastError());
    }
    if (isFolder(attributes)) {
        throw FileFailed(NodeKind::Folder, static_cast<int>(kErrorFolderNotSupported));
    }
    const HANDLE file = ::CreateFileW(widePath.c_str(), GENERIC_READ, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw FileFailed(lastError());
    }
    if (const DWORD type = ::GetFileType(file); type != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        throw FileFailed(type == FILE_TYPE_PIPE ? NodeKind::Fifo : NodeKind::Device, 0);
    }
    return file;
}

} // namespace

bool FileFailed::missing() const {
    return !notRegular_ && isMissing(static_cast<DWORD>(errorNumber_));
}

bool FileFailed::tooLarge() const {
    return !notRegular_ && errorNumber_ == ERROR_FILE_TOO_LARGE;
}

ReadableFile::ReadableFile(const std::string& path)
    : handle_(reinterpret_cast<std::intptr_t>(openRegularFile(path))) {}

ReadableFile::~ReadableFile() {
    ::CloseHandle(handleOf(handle_));
}

std::int64_t ReadableFile::sizeBytes() const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handleOf(handle_), &size)) {
        throw FileFailed(lastError());
    }
    return size.QuadPart;
}

std::size_t ReadableFile::readUpTo(std::uint8_t* target, std::size_t count) const {
    constexpr std::size_t kLargestRead = 1024 * 1024; // a DWORD's worth would do; this is plenty
    std::size_t received = 0;
    while (received < count) {
        const auto asked = static_cast<DWORD>(std::min(count - received, kLargestRead));
        DWORD got = 0;
        if (!::ReadFile(handleOf(handle_), target + received, asked, &got, nullptr)) {
            throw FileFailed(lastError());
        }
        if (got == 0) {
            break; // the file shrank since its size was taken
        }
        received += got;
    }
    return received;
}

std::string ReadableFile::readAll(std::size_t largestBytes) const {
    std::string bytes;
    char buffer[16 * 1024];
    for (;;) {
        DWORD count = 0;
        if (!::ReadFile(handleOf(handle_), buffer, sizeof buffer, &count, nullptr)) {
            throw FileFailed(lastError());
        }
        if (count == 0) {
            return bytes;
        }
        if (bytes.size() + count > largestBytes) {
            throw FileFailed(static_cast<int>(ERROR_FILE_TOO_LARGE));
        }
        bytes.append(buffer, count);
    }
}

std::string homeFolderFromEnvironment() {
    return narrow(environmentVariable(L"USERPROFILE"));
}

std::string accountHomeFolder() {
    PWSTR folder = nullptr;
    std::string home;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Profile, KF_FLAG_DEFAULT, nullptr, &folder))) {
        home = narrow(folder);
    }
    ::CoTaskMemFree(folder);
    return home;
}

namespace {

/// The file as it stands before the write.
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

// Anything but a regular file (a folder, a device, a pipe) is not the file to replace: replacing
// it, or writing into it, would do harm or block. Opening the file for writing asks whether the
// user may write it (its access rights and its read-only attribute), as writing it in place
// would, and leads through any links to the file itself.
Target targetOf(const std::string& path) {
    const std::wstring widePath = widen(path);
    const DWORD attributes = ::GetFileAttributesW(widePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (const DWORD error = ::GetLastError(); !isMissing(error)) {
            throw FileFailed(static_cast<int>(error));
        }
        return {widePath, false};
    }
    if (isFolder(attributes)) {
        throw FileFailed(static_cast<int>(kErrorFolderNotSupported));
    }
    FileHandle file(::CreateFileW(widePath.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        throw FileFailed(lastError());
    }
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        throw FileFailed(NodeKind::Device, 0);
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file.get(), &information)) {
        throw FileFailed(lastError());
    }
    // Windows refuses to open a read-only file for writing, unless the program may bypass the
    // checks (wine run by root): the file's own rule holds for every user.
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        throw FileFailed(static_cast<int>(ERROR_ACCESS_DENIED));
    }
    return {finalPathOf(file.get(), widePath), true, information.dwFileAttributes};
}

// Returns 0, or the error of the failing call.
DWORD writeWhole(HANDLE file, std::string_view bytes) {
    const char* next = bytes.data();
    std::size_t remaining = bytes.size();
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
DWORD writeAndClose(FileHandle& file, std::string_view bytes) {
    if (const DWORD error = writeWhole(file.get(), bytes); error != 0) {
        return error;
    }
    if (!::FlushFileBuffers(file.get())) {
        return ::GetLastError();
    }
    return file.close();
}

// ReplaceFileW gives the new file the old one's access rights; its attributes are set here
// as well, since not every system's ReplaceFileW takes them over (wine's does not). A new
// file gets what its folder gives. Returns 0, or the error.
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

// Truncating the file and writing it in place would lose what it held when the
// write fails half-way, so the bytes go to a temporary file beside it that takes its place
// only once they are all on disk. Where the folder refuses that file, or the old file refuses
// to be replaced, the file is to be written in place.
Replaced replaceByRename(const Target& target, std::string_view bytes) {
    std::wstring temporary;
    FileHandle file(createTemporary(target.path, temporary));
    if (!file.valid()) {
        const DWORD error = ::GetLastError();
        if (target.exists && error == ERROR_ACCESS_DENIED) {
            return Replaced::NeedsWriteInPlace;
        }
        throw FileFailed(static_cast<int>(error));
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
    throw FileFailed(static_cast<int>(error));
}

// The way out for a file that cannot be replaced: a failure half-way leaves it damaged.
void writeInPlace(const Target& target, std::string_view bytes) {
    FileHandle file(::CreateFileW(target.path.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        throw FileFailed(lastError());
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
        throw FileFailed(static_cast<int>(error));
    }
}

} // namespace

void replaceRegularFile(const std::string& path, std::string_view bytes) {
    const Target target = targetOf(path);
    if (replaceByRename(target, bytes) == Replaced::NeedsWriteInPlace) {
        writeInPlace(target, bytes);
    }
}

namespace {

/// The volume and index that name a file, whatever path leads to it.
struct FileIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool operator==(const FileIdentity&) const = default;
};

bool identityOf(HANDLE file, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) {
        return false;
    }
    identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

/// Asks without opening for reading or writing, so that naming a COM port opens no port.
bool identityOf(const std::string& path, FileIdentity& identity) {
    const DWORD attributes = ::GetFileAttributesW(widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    const HANDLE file = ::CreateFileW(widen(path).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool known = ::GetFileType(file) == FILE_TYPE_DISK && identityOf(file, identity);
    ::CloseHandle(file);
    return known;
}

} // namespace

int openForWriting(const std::string& path, bool append, int& errorNumber, bool& created) {
    const int flags = _O_BINARY | _O_NOINHERIT | (append ? _O_APPEND : 0);
    const int access = append ? _O_RDWR : _O_WRONLY;
    const std::wstring widePath = widen(path);
    for (;;) {
        // An existing file is opened as it is; a missing one is made only by this exclusive
        // create, so that created is true for exactly the file this call brought into being.
        int fd = -1;
        errorNumber = ::_wsopen_s(&fd, widePath.c_str(), access | flags, _SH_DENYNO, 0);
        if (errorNumber == EACCES && access == _O_RDWR) {
            errorNumber = ::_wsopen_s(&fd, widePath.c_str(), _O_WRONLY | flags, _SH_DENYNO, 0);
        }
        if (errorNumber != ENOENT) {
            created = false;
            return errorNumber == 0 ? fd : -1;
        }
        errorNumber = ::_wsopen_s(&fd, widePath.c_str(), access | flags | _O_CREAT | _O_EXCL,
                                  _SH_DENYNO, _S_IREAD | _S_IWRITE);
        if (errorNumber != EEXIST) {
            created = errorNumber == 0;
            return errorNumber == 0 ? fd : -1;
        }
    }
}

int removeFile(const std::string& path) {
    return ::_wunlink(widen(path).c_str()) != 0 ? errno : 0;
}

std::string refusalToWrite(int fd, const std::vector<std::string>& filesInUse) {
    const HANDLE target = osHandle(fd);
    FileIdentity identity;
    if (::GetFileType(target) != FILE_TYPE_DISK) {
        return "It exists and is not a regular file";
    }
    if (!identityOf(target, identity)) {
        return systemErrorText(static_cast<int>(::GetLastError()));
    }
    for (const std::string& inUse : filesInUse) {
        FileIdentity other;
        if (identityOf(inUse, other) && other == identity) {
            return "It is " + inUse + ", which this run reads or writes";
        }
    }
    return {};
}

bool existsAsOtherThanFile(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int emptyCheckedFile(int fd) {
    return ::_chsize_s(fd, 0);
}

int writeAll(int fd, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const auto chunk =
            static_cast<unsigned>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
        const int taken = ::_write(fd, bytes.data() + written, chunk);
        if (taken <= 0) {
            return taken < 0 ? errno : EIO;
        }
        written += static_cast<std::size_t>(taken);
    }
    return 0;
}

long long writeOnce(int fd, std::string_view bytes, int& errorNumber) {
    const int written = ::_write(fd, bytes.data(), static_cast<unsigned>(bytes.size()));
    errorNumber = written < 0 ? errno : 0;
    return written;
}

bool endsInLineBreak(int fd) {
    const long long size = ::_filelengthi64(fd);
    if (size <= 0 || ::_lseeki64(fd, size - 1, SEEK_SET) < 0) {
        return true;
    }
    // Reading moves the position, which appending writes do not heed.
    char last = '\n';
    return ::_read(fd, &last, 1) != 1 || last == '\n';
}

long long filePosition(int fd, int& errorNumber) {
    const long long position = ::_telli64(fd);
    errorNumber = position < 0 ? errno : 0;
    return position;
}

long long fileSize(int fd, int& errorNumber) {
    const long long size = ::_filelengthi64(fd);
    errorNumber = size < 0 ? errno : 0;
    return size;
}

int truncateFile(int fd, long long sizeBytes) {
    return ::_chsize_s(fd, sizeBytes);
}

int closeFile(int fd) {
    return ::_close(fd) != 0 ? errno : 0;
}

// The descriptor calls are the C runtime's, which set errno.
std::string fileErrorText(int errorNumber) {
    return runtimeErrorText(errorNumber);
}

} // namespace sys
