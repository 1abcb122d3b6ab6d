#include "settings/IniFile.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <QStringEncoder>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace settings {

namespace {

constexpr char kNoMappingMessage[] =
    "No mapping for the Unicode character exists in the target multi-byte code page";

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

std::runtime_error fileError(const char* what, const std::string& path, int errorNumber) {
    return std::runtime_error(std::string(what) + " \"" + path + "\". " +
                              std::strerror(errorNumber));
}

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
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

QByteArray readAllBytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throw fileError("Cannot open file", path, error);
    }
    QByteArray bytes;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            bytes.append(buffer, count);
        } else if (count == 0) {
            break;
        } else if (errno != EINTR) {
            const int error = errno;
            ::close(fd);
            throw fileError("Cannot open file", path, error);
        }
    }
    ::close(fd);
    return bytes;
}

// Qt's decoders let odd UTF-16 lengths and unpaired surrogates through, so those are checked
// here; the mark has been removed already, so a second one stays part of the text.
QString decode(QByteArrayView bytes, TextEncoding encoding) {
    if (encoding != TextEncoding::Utf8 && bytes.size() % 2 != 0) {
        throw std::runtime_error(kNoMappingMessage);
    }
    QStringDecoder decoder(qtEncoding(encoding), QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError() || !text.isValidUtf16()) {
        throw std::runtime_error(kNoMappingMessage);
    }
    return text;
}

QString decodeWithMark(QByteArrayView bytes, TextEncoding& encoding) {
    for (const ByteOrderMark& mark : kByteOrderMarks) {
        if (bytes.startsWith(mark.bytes)) {
            encoding = mark.encoding;
            return decode(bytes.sliced(mark.bytes.size()), encoding);
        }
    }
    encoding = TextEncoding::Utf8;
    return decode(bytes, encoding);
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

mode_t permissionsFor(const std::string& target) {
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) {
        return info.st_mode & 07777;
    }
    return newFileMode();
}

// A settings file that is a symbolic link keeps being one: the new contents replace the file
// the link leads to, not the link.
std::string resolvedTarget(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return path;
    }
    std::string target(resolved);
    std::free(resolved);
    return target;
}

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

// Truncating the file and writing it in place would lose the user's other sections when the
// write fails half-way, so the bytes go to a temporary file beside it that replaces it in one
// rename only once they are all on disk.
void replaceFile(const std::string& path, QByteArrayView bytes) {
    const std::string target = resolvedTarget(path);
    std::string temporary = target + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        const int error = errno;
        throw fileError("Cannot create file", path, error);
    }
    int error = fillTemporary(fd, bytes, permissionsFor(target));
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        throw fileError("Cannot create file", path, error);
    }
}

} // namespace

std::string settingsFilePath(const char* home) {
    return std::string(home != nullptr ? home : "") + "/zelmdev.conf";
}

IniFile::IniFile(std::string path) : path_(std::move(path)) {
    if (!isRegularFile(path_)) {
        return;
    }
    const QByteArray bytes = readAllBytes(path_);
    TextEncoding encoding = TextEncoding::None;
    const QString text = decodeWithMark(bytes, encoding);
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
