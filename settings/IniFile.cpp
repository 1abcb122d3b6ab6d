#include "settings/IniFile.h"

#include "text/Translate.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <QStringEncoder>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace settings {

namespace {

constexpr const char* kNoMappingMessage = QT_TRANSLATE_NOOP(
    "IniFile", "No mapping for the Unicode character exists in the target multi-byte code page");
constexpr const char* kCannotOpen = QT_TRANSLATE_NOOP("IniFile", "Cannot open file \"%1\". %2");

struct ByteOrderMark {
    TextEncoding encoding;
    QByteArrayView bytes;
};

// Tested in this order when reading; the one of the encoding read precedes the text when writing.
constexpr std::array kByteOrderMarks = {
    ByteOrderMark{TextEncoding::Utf8, QByteArrayView("\xEF\xBB\xBF", 3)},
    ByteOrderMark{TextEncoding::Utf16LE, QByteArrayView("\xFF\xFE", 2)},
    ByteOrderMark{TextEncoding::Utf16BE, QByteArrayView("\xFE\xFF", 2)},
};

/// `pattern` names the path as %1 and the system's reason as %2.
FileError fileError(const char* pattern, const std::string& path, int errorNumber) {
    return FileError(
        text::fill(text::translate("IniFile", pattern), {path, std::strerror(errorNumber)}), path,
        errorNumber);
}

FileError noMappingError(const std::string& path) {
    return FileError(text::translate("IniFile", kNoMappingMessage), path, 0);
}

// QString::fromUtf8 would drop a byte-order mark at the start of a value, so that a value read
// from the file and stored again would change.
QString fromUtf8(std::string_view text) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

std::string toUtf8(QStringView text) {
    return text.toUtf8().toStdString();
}

QStringConverter::Encoding qtEncoding(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf16LE:
        return QStringConverter::Utf16LE;
    case TextEncoding::Utf16BE:
        return QStringConverter::Utf16BE;
    case TextEncoding::None:
    case TextEncoding::Utf8:
        break;
    }
    return QStringConverter::Utf8;
}

QByteArrayView byteOrderMark(TextEncoding encoding) {
    for (const ByteOrderMark& mark : kByteOrderMarks) {
        if (mark.encoding == encoding) {
            return mark.bytes;
        }
    }
    return kByteOrderMarks.front().bytes;
}

bool isRegularFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

/// The settings file holds one short line; anything much larger is not one, and reading it
/// whole would cost its size in memory and time.
constexpr qsizetype kLargestSettingsFileBytes = 1024 * 1024;

FileError tooLargeError(const std::string& path) {
    return FileError(text::fill(text::translate("IniFile", "Cannot open file \"%1\". It is larger "
                                                           "than 1 MiB, which no settings file is"),
                                {path}),
                     path, EFBIG);
}

QByteArray readAllBytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throw fileError(kCannotOpen, path, error);
    }
    QByteArray bytes;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0 && bytes.size() + count > kLargestSettingsFileBytes) {
            ::close(fd);
            throw tooLargeError(path);
        }
        if (count > 0) {
            bytes.append(buffer, count);
        } else if (count == 0) {
            break;
        } else if (errno != EINTR) {
            const int error = errno;
            ::close(fd);
            throw fileError(kCannotOpen, path, error);
        }
    }
    ::close(fd);
    return bytes;
}

// Qt's decoders let odd UTF-16 lengths and unpaired surrogates through, so those are checked
// here; the mark has been removed already, so a second one stays part of the text.
QString decode(QByteArrayView bytes, TextEncoding encoding, const std::string& path) {
    if (encoding != TextEncoding::Utf8 && bytes.size() % 2 != 0) {
        throw noMappingError(path);
    }
    QStringDecoder decoder(qtEncoding(encoding), QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError() || !text.isValidUtf16()) {
        throw noMappingError(path);
    }
    return text;
}

QString decodeWithMark(QByteArrayView bytes, TextEncoding& encoding, const std::string& path) {
    for (const ByteOrderMark& mark : kByteOrderMarks) {
        if (bytes.startsWith(mark.bytes)) {
            encoding = mark.encoding;
            return decode(bytes.sliced(mark.bytes.size()), encoding, path);
        }
    }
    encoding = TextEncoding::Utf8;
    return decode(bytes, encoding, path);
}

bool isBlank(QChar c) {
    return c.unicode() <= 32;
}

QString trimBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    return text.sliced(begin, end - begin).toString();
}

QStringList splitLines(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

bool isSectionLine(QStringView line) {
    return line.size() >= 2 && line.front() == QLatin1Char('[') && line.back() == QLatin1Char(']');
}

// Blanks around "=" are dropped so that "com = x" is found as "COM" and read as "x".
QString normalizedEntry(const QString& line) {
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) {
        return line;
    }
    return trimBlanks(QStringView(line).first(equals)) + QLatin1Char('=') +
           trimBlanks(QStringView(line).sliced(equals + 1));
}

bool sameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// An entry without "=" has no name and so never matches a key.
qsizetype indexOfEntry(const QStringList& entries, QStringView key) {
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const qsizetype equals = entries[i].indexOf(QLatin1Char('='));
        if (equals >= 0 && sameName(QStringView(entries[i]).first(equals), key)) {
            return i;
        }
    }
    return -1;
}

mode_t newFileMode() {
    // The umask can only be read by setting it; the program has one thread, so putting it back
    // at once leaves no window in which another file could be created with the wrong mask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

constexpr const char* kCannotCreate = QT_TRANSLATE_NOOP("IniFile", "Cannot create file \"%1\". %2");
constexpr int kMostLinksFollowed = 40; // as the kernel's own limit, after which ELOOP

// Returns 0, or errno of the failing call.
int writeAll(int fd, QByteArrayView bytes) {
    const char* next = bytes.data();
    qsizetype remaining = bytes.size();
    while (remaining > 0) {
        const ssize_t written = ::write(fd, next, static_cast<size_t>(remaining));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        next += written;
        remaining -= written;
    }
    return 0;
}

/// A descriptor closed however the write ends.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    /// Closes now and returns 0, or errno of a failing close (which may report a lost write).
    int close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int fd_;
};

/// The settings file as it stands before the write: where its bytes live and what it is.
struct Target {
    std::string path; // the file itself, behind any links
    bool exists = false;
    struct stat status {};
};

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A settings file that is a symbolic link keeps being one: the new contents go to the file the
// link leads to, which a dangling link names but which need not exist yet.
Target targetOf(const std::string& path) {
    Target target{path};
    for (int links = 0; links <= kMostLinksFollowed; ++links) {
        if (::lstat(target.path.c_str(), &target.status) != 0) {
            if (errno != ENOENT) {
                throw fileError(kCannotCreate, path, errno);
            }
            return target;
        }
        if (!S_ISLNK(target.status.st_mode)) {
            target.exists = true;
            return target;
        }
        std::string linked(PATH_MAX, '\0');
        const ssize_t length = ::readlink(target.path.c_str(), linked.data(), linked.size());
        if (length < 0) {
            throw fileError(kCannotCreate, path, errno);
        }
        linked.resize(static_cast<std::size_t>(length));
        target.path = linked.starts_with('/') ? linked : folderOf(target.path) + linked;
    }
    throw fileError(kCannotCreate, path, ELOOP);
}

// Anything but a regular file (a device node, a FIFO, a socket, a folder) is not the settings
// file: replacing it, or writing into it, would do harm or block.
void refuseUnlessRegularFile(const std::string& path, const struct stat& status) {
    if (S_ISREG(status.st_mode)) {
        return;
    }
    if (S_ISDIR(status.st_mode)) {
        throw fileError(kCannotCreate, path, EISDIR);
    }
    throw FileError(
        text::fill(text::translate("IniFile", "Cannot create file \"%1\". Not a regular file"),
                   {path}),
        path, 0);
}

// The old in-place write, for a file whose folder refuses a temporary file beside it or whose
// owner a new file could not take over. A failure half-way leaves the file damaged, so it is
// only the way out.
void writeInPlace(const std::string& path, int fd, QByteArrayView bytes) {
    int error = 0;
    if (::lseek(fd, 0, SEEK_SET) < 0 || ::ftruncate(fd, 0) != 0) {
        error = errno;
    }
    if (error == 0) {
        error = writeAll(fd, bytes);
    }
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (error != 0) {
        throw fileError(kCannotCreate, path, error);
    }
}

// Returns 0, or errno of the failing call.
int fillTemporary(int fd, QByteArrayView bytes, mode_t mode) {
    if (::fchmod(fd, mode) != 0) {
        return errno;
    }
    if (const int error = writeAll(fd, bytes); error != 0) {
        return error;
    }
    if (::fsync(fd) != 0) {
        return errno;
    }
    return 0;
}

enum class Replaced { Yes, NeedsWriteInPlace };

// Truncating the file and writing it in place would lose the user's other sections when the
// write fails half-way, so the bytes go to a temporary file beside it that replaces it in one
// rename only once they are all on disk. That file must first get the owner and group of the
// one it replaces; where it cannot (only root may give a file away) or where the folder refuses
// it, the file is to be written in place.
Replaced replaceByRename(const std::string& path, const Target& target, QByteArrayView bytes) {
    std::string temporary = target.path + ".XXXXXX";
    Descriptor file(::mkstemp(temporary.data()));
    if (file.get() < 0) {
        if (target.exists && (errno == EACCES || errno == EPERM)) {
            return Replaced::NeedsWriteInPlace;
        }
        throw fileError(kCannotCreate, path, errno);
    }
    if (target.exists && ::fchown(file.get(), target.status.st_uid, target.status.st_gid) != 0) {
        ::unlink(temporary.c_str());
        return Replaced::NeedsWriteInPlace;
    }
    // After the owner: changing the owner clears the set-user and set-group bits.
    const mode_t mode = target.exists ? target.status.st_mode & 07777 : newFileMode();
    int error = fillTemporary(file.get(), bytes, mode);
    if (const int closeError = file.close(); error == 0) {
        error = closeError;
    }
    if (error == 0 && ::rename(temporary.c_str(), target.path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        throw fileError(kCannotCreate, path, error);
    }
    return Replaced::Yes;
}

void replaceFile(const std::string& path, QByteArrayView bytes) {
    Target target = targetOf(path);
    if (!target.exists) {
        replaceByRename(path, target, bytes);
        return;
    }
    refuseUnlessRegularFile(path, target.status);
    // The rename needs only the folder's permission: ask the file itself whether the user may
    // write it, as writing it in place would. Non-blocking, should it have become a FIFO since.
    Descriptor file(::open(target.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        throw fileError(kCannotCreate, path, errno);
    }
    if (::fstat(file.get(), &target.status) != 0) {
        throw fileError(kCannotCreate, path, errno);
    }
    refuseUnlessRegularFile(path, target.status);
    if (replaceByRename(path, target, bytes) == Replaced::NeedsWriteInPlace) {
        writeInPlace(path, file.get(), bytes);
    }
}

} // namespace

namespace {

/// The home folder of the account running the program, for when HOME is unset or empty; empty
/// when the account has none.
std::string accountHome() {
    std::vector<char> buffer(16 * 1024);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr) {
        return {};
    }
    return found->pw_dir;
}

} // namespace

std::string settingsFilePath(const char* home) {
    const std::string folder = home != nullptr && *home != '\0' ? home : accountHome();
    return folder + "/zelmdev.conf";
}

IniFile::IniFile(std::string path) : path_(std::move(path)) {
    if (!isRegularFile(path_)) {
        return;
    }
    const QByteArray bytes = readAllBytes(path_);
    TextEncoding encoding = TextEncoding::None;
    const QString text = decodeWithMark(bytes, encoding, path_);
    parse(text);
    encoding_ = encoding;
}

void IniFile::parse(const QString& text) {
    for (const QString& rawLine : splitLines(text)) {
        const QString line = trimBlanks(rawLine);
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) {
            continue;
        }
        if (isSectionLine(line)) {
            sections_.push_back({trimBlanks(QStringView(line).sliced(1, line.size() - 2)), {}});
        } else if (!sections_.empty()) {
            sections_.back().entries.append(normalizedEntry(line));
        }
    }
}

const IniFile::Section* IniFile::findSection(QStringView name) const {
    for (const Section& section : sections_) {
        if (sameName(section.name, name)) {
            return &section;
        }
    }
    return nullptr;
}

IniFile::Section& IniFile::sectionForWriting(QStringView name) {
    for (Section& section : sections_) {
        if (sameName(section.name, name)) {
            return section;
        }
    }
    return sections_.emplace_back(Section{name.toString(), {}});
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    const Section* found = findSection(fromUtf8(section));
    if (found == nullptr) {
        return std::string(defaultValue);
    }
    const qsizetype index = indexOfEntry(found->entries, fromUtf8(key));
    if (index < 0) {
        return std::string(defaultValue);
    }
    const QString& entry = found->entries[index];
    return toUtf8(QStringView(entry).sliced(entry.indexOf(QLatin1Char('=')) + 1));
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    Section& target = sectionForWriting(fromUtf8(section));
    const QString name = fromUtf8(key);
    const QString entry = name + QLatin1Char('=') + fromUtf8(value);
    const qsizetype index = indexOfEntry(target.entries, name);
    if (index < 0) {
        target.entries.append(entry);
    } else {
        target.entries[index] = entry;
    }
    modified_ = true;
}

std::vector<SectionContents> IniFile::contents() const {
    std::vector<SectionContents> result;
    for (const Section& section : sections_) {
        SectionContents& copy = result.emplace_back(SectionContents{toUtf8(section.name), {}});
        for (const QString& entry : section.entries) {
            copy.entries.push_back(toUtf8(entry));
        }
    }
    return result;
}

QByteArray IniFile::serialize() const {
    QString text;
    for (const Section& section : sections_) {
        text += QLatin1Char('[') + section.name + QStringLiteral("]\n");
        for (const QString& entry : section.entries) {
            text += entry + QLatin1Char('\n');
        }
        text += QLatin1Char('\n');
    }
    const TextEncoding encoding = encoding_ == TextEncoding::None ? TextEncoding::Utf8 : encoding_;
    QStringEncoder encoder(qtEncoding(encoding));
    return byteOrderMark(encoding).toByteArray() + QByteArray(encoder.encode(text));
}

void IniFile::saveIfModified() {
    if (!modified_) {
        return;
    }
    replaceFile(path_, serialize());
    modified_ = false;
}

void release(std::unique_ptr<IniFile>& file) {
    const std::unique_ptr<IniFile> released = std::move(file);
    if (released) {
        released->saveIfModified();
    }
}

} // namespace settings
