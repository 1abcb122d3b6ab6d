#pragma once

// What stands at a path and the file calls the programs share: reading a regular file without
// waiting, whole writes, the safe replace of a regular file, the files the command line writes,
// the home folders. Per system: FilesPosix.cpp, FilesWin.cpp; descriptors are the C library's
// on both (POSIX file descriptors, or the Windows C runtime's).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

/// What stands at a path instead of a regular file.
enum class NodeKind { Folder, Fifo, Socket, Device };

/// The translation context of the sentences below: the front ends translate them there.
inline constexpr const char* kFilesContext = "Files";

/// A file call the system refused: its error number (errno; on Windows a GetLastError code)
/// with what() its text, or what stands at the path instead of a regular file, or a file too
/// large to be read whole.
class FileFailed : public std::runtime_error {
public:
    explicit FileFailed(int errorNumber);
    /// errorNumber: the system's own number for what the node is, where it has one (0 where it
    /// has none).
    FileFailed(NodeKind notRegular, int errorNumber);

    int errorNumber() const { return errorNumber_; }
    /// What stands there, when no regular file does.
    std::optional<NodeKind> notRegular() const { return notRegular_; }
    /// Nothing stands at the path (no such entry, a link that leads nowhere, a file on the way
    /// where a folder should be).
    bool missing() const;
    /// The file held more than the reader asked to take.
    bool tooLarge() const;

private:
    int errorNumber_;
    std::optional<NodeKind> notRegular_;
};

/// A regular file opened for reading, closed however the read ends. Opened without any lock or
/// sharing restriction, so that the file stays usable by others, and never waits: what stands
/// at the path is looked at before it is opened (opening a device node may act on the device,
/// opening a FIFO waits for a writer), and asked again once open.
class ReadableFile {
public:
    /// Throws FileFailed when path cannot be opened or holds no regular file (a folder, a FIFO
    /// or pipe, a socket, a device, also behind a link).
    explicit ReadableFile(const std::string& path);
    ~ReadableFile();
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    /// The file's size in bytes as it stands now. Throws FileFailed.
    std::int64_t sizeBytes() const;

    /// Reads up to count bytes into target, continuing after short reads; returns how many
    /// arrived before the end of the file. Throws FileFailed on a read error.
    std::size_t readUpTo(std::uint8_t* target, std::size_t count) const;

    /// The rest of the file; throws FileFailed, tooLarge() once it holds more than largestBytes.
    std::string readAll(std::size_t largestBytes) const;

private:
    std::intptr_t handle_; ///< a file descriptor, or a Windows HANDLE
};

/// Replaces the file at path by bytes, following links to the file they lead to (a dangling
/// link names the file to make). An existing file is replaced only when it is a regular file the
/// user may write, and keeps its owner, group and permissions (on Windows its attributes and
/// access rights); the new bytes are on disk before they take the old ones' place, through a
/// temporary file beside it. Where the folder refuses that file, or the old one cannot be given
/// away, the file is written in place. Throws FileFailed: notRegular() for anything but a
/// folder or a regular file there, a folder being the system's own error.
void replaceRegularFile(const std::string& path, std::string_view bytes);

/// Written between a folder and a file name: "/", on Windows "\".
extern const char kFolderSeparator[];
/// The characters that end a folder's name in a path: "/", on Windows also "\".
extern const char kPathSeparators[];

/// The home folder the environment names (HOME; on Windows USERPROFILE), UTF-8; empty when
/// unset or empty.
std::string homeFolderFromEnvironment();

/// The home folder of the account running the program (the user database; on Windows the
/// profile folder the shell knows), for when the environment names none; empty when the
/// account has none.
std::string accountHomeFolder();

/// Opens path for writing, creating it when missing, without emptying it and without waiting
/// for whatever is there (a FIFO, a device). A file opened to append to is opened for reading
/// too where its permissions allow, so that its last line can be looked at. Returns the
/// descriptor, or -1 with the system's error number in errorNumber; created tells whether this
/// call made the file, so that a refusal can take it away again.
int openForWriting(const std::string& path, bool append, int& errorNumber, bool& created);

/// Removes the file at path; 0 or the error number.
int removeFile(const std::string& path);

/// Why a record of this run may not be written into the file open as fd, or empty when it may:
/// it is no regular file (a device, a FIFO), or it is one of filesInUse (the image, the ports).
std::string refusalToWrite(int fd, const std::vector<std::string>& filesInUse);

/// Whether path names something that is not a regular file (a folder, a device, a FIFO).
bool existsAsOtherThanFile(const std::string& path);

/// Empties the checked file and lets its writes wait as a file's do; 0 or the error number.
int emptyCheckedFile(int fd);

/// Writes all of bytes, waiting while a non-blocking descriptor is full; 0 or the error number.
int writeAll(int fd, std::string_view bytes);

/// One write of the whole of bytes, retried only when interrupted before writing anything:
/// records stay whole among other programs' records. The bytes taken, or -1 with errorNumber.
long long writeOnce(int fd, std::string_view bytes, int& errorNumber);

/// Whether the file open as fd is empty or ends in a line break. A file that cannot be read
/// through fd counts as ending in one: nothing is known against it.
bool endsInLineBreak(int fd);

/// Where the next write through fd would start, or -1 with errorNumber; after an appending
/// write, the end of what it wrote.
long long filePosition(int fd, int& errorNumber);

/// The size of the file open as fd in bytes, or -1 with errorNumber.
long long fileSize(int fd, int& errorNumber);

/// Cuts the file open as fd to sizeBytes; 0 or the error number.
int truncateFile(int fd, long long sizeBytes);

/// Closes fd; 0 or the error number.
int closeFile(int fd);

/// The system's text for an error number of the descriptor calls above.
std::string fileErrorText(int errorNumber);

} // namespace sys
