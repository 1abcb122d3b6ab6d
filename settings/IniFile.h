#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

inline constexpr char kSection[] = "DOSER";
inline constexpr char kPortKey[] = "COM";
/// "1": the window's uploads take each block's answer as it arrives (the fast transfer);
/// missing or anything else: the prescribed waits.
inline constexpr char kFastKey[] = "FAST";

/// home + "/" + "zelmdev.conf" (on Windows a backslash), joined as text. A null or empty home
/// stands for the home folder of the user's account, never for the root folder.
std::string settingsFilePath(const char* home);

/// The settings file of the user running the program: settingsFilePath of the home folder the
/// environment names (HOME; on Windows the profile folder, USERPROFILE).
std::string userSettingsFilePath();

enum class TextEncoding { None, Utf8, Utf16LE, Utf16BE };

/// A settings file that could not be read, decoded or written. The message is the one the user
/// sees; path is the file as named, errorNumber the system's error (errno; on Windows the code
/// GetLastError() gave), 0 when there is none.
class FileError : public std::runtime_error {
public:
    FileError(const std::string& message, std::string path, int errorNumber)
        : std::runtime_error(message), path_(std::move(path)), errorNumber_(errorNumber) {}

    const std::string& path() const { return path_; }
    int errorNumber() const { return errorNumber_; }

private:
    std::string path_;
    int errorNumber_;
};

/// One section of the file as loaded: its name and its entry lines.
struct SectionContents {
    std::string name;
    std::vector<std::string> entries; // "name=value", or a line without "=" kept as it was

    bool operator==(const SectionContents&) const = default;
};

/// In-memory copy of the INI settings file (sections, entries, the encoding read, a modified flag).
/// All texts passed in and out are UTF-8.
class IniFile {
public:
    /// Loads path (no regular file there: empty); throws FileError "Cannot open file", also for
    /// bytes that are no text in the file's encoding ("... Line N: No mapping ...").
    explicit IniFile(std::string path);

    /// Value of key in the first section of that name (may be empty); defaultValue when missing.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    /// Replaces key's first entry or appends it (and the section); always marks modified.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);

    bool modified() const { return modified_; }
    /// Encoding of the loaded file; None when there was no file.
    TextEncoding encoding() const { return encoding_; }
    const std::string& path() const { return path_; }
    /// Every section in order with its entries, as the next write would store them.
    std::vector<SectionContents> contents() const;

    /// Writes the whole file when modified. An existing file is replaced only when it is a
    /// regular file (a link is followed to it) that the user may write, and keeps its owner,
    /// group and permission bits (on Windows its attributes and access rights). A failure
    /// throws FileError "Cannot create file" and leaves the old file intact, except where the
    /// file can only be written in place (its folder refuses the temporary file beside it, or
    /// the new file could not get the old one's owner or access rights).
    void saveIfModified();

private:
    struct Section {
        QString name;
        QStringList entries; // "name=value", or a line without "=" kept as it was
    };

    void parse(const QString& text);
    const Section* findSection(QStringView name) const;
    Section& sectionForWriting(QStringView name);
    QByteArray serialize() const;

    std::string path_;
    std::vector<Section> sections_;
    TextEncoding encoding_ = TextEncoding::None;
    bool modified_ = false;
};

/// Writes the object when modified, then frees it (also when the write throws); file is null after.
void release(std::unique_ptr<IniFile>& file);

} // namespace settings
