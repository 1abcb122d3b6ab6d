#pragma once

#include "settings/IniFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>
#include <string>

// What the settings file needs of the operating system: the user's home folder, the file's
// bytes, and a rewrite that never leaves a half-written file behind. Per system:
// IniFileSystemPosix.cpp, IniFileSystemWin.cpp; the error texts are built by the portable
// functions below, so they read the same everywhere.
namespace settings {

/// Written between the home folder and the file name: "/", on Windows "\".
extern const char kFolderSeparator[];

/// The settings file holds one short line; anything much larger is not one, and reading it
/// whole would cost its size in memory and time.
inline constexpr qsizetype kLargestSettingsFileBytes = 1024 * 1024;

/// The home folder the environment names (HOME; on Windows USERPROFILE), UTF-8; empty when
/// unset or empty.
std::string homeFolderFromEnvironment();

/// The home folder of the account running the program (the user database; on Windows the
/// profile folder the shell knows), for when the environment names none; empty when the
/// account has none.
std::string accountHomeFolder();

/// The bytes of the regular file at path; nothing when nothing is there (no such entry, or a
/// link that leads nowhere). Throws FileError "Cannot open file" when it cannot be read, is no
/// regular file (a folder, a FIFO, a socket, a device, also behind a link; such a node is never
/// opened, so a FIFO cannot hold the read up) or holds more than kLargestSettingsFileBytes.
std::optional<QByteArray> readRegularFile(const std::string& path);

/// Replaces the file at path by bytes, following links to the file they lead to. An existing
/// file is replaced only when it is a regular file the user may write, and keeps its owner,
/// group and permissions (on Windows its attributes and access rights); the new bytes are on
/// disk before they take the old ones' place. Throws FileError "Cannot create file".
void replaceFile(const std::string& path, QByteArrayView bytes);

/// "Cannot open file "path". systemText".
FileError cannotOpenError(const std::string& path, int errorNumber, const std::string& systemText);
/// "Cannot create file "path". systemText".
FileError cannotCreateError(const std::string& path, int errorNumber,
                            const std::string& systemText);
/// "Cannot open file "path". It is larger than 1 MiB, ...", errorNumber the system's own
/// number for a file too large.
FileError tooLargeError(const std::string& path, int errorNumber);
/// "Cannot create file "path". Not a regular file".
FileError notRegularFileError(const std::string& path);

/// What stands at the settings file's path instead of a regular file.
enum class NodeKind { Folder, Fifo, Socket, Device };

/// "Cannot open file "path". It is a folder (a FIFO, ...), not a regular file", errorNumber
/// the system's own number for what the file is, where it has one (0 where it has none).
FileError notRegularFileToReadError(const std::string& path, NodeKind kind, int errorNumber);

} // namespace settings
