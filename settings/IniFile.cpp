#include "settings/IniFile.h"

#include "system/Files.h"
#include "text/Translate.h"
#include "text/Visible.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <QStringEncoder>
#include <array>
#include <optional>
#include <vector>

namespace settings {

namespace {

constexpr const char* kNoMappingMessage =
    QT_TRANSLATE_NOOP("IniFile", "Line %1: No mapping for the Unicode character exists in the "
                                 "target multi-byte code page");
constexpr const char* kCannotOpen = QT_TRANSLATE_NOOP("IniFile", "Cannot open file \"%1\". %2");
constexpr const char* kCannotCreate = QT_TRANSLATE_NOOP("IniFile", "Cannot create file \"%1\". %2");

// The bytes are a view of a string literal, which lives as long as the program, so the view can be
// copied and returned freely.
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
FileError fileError(const char* pattern, const std::string& path, int errorNumber,
                    const std::string& systemText) {
    return FileError(text::fill(text::translate("IniFile", pattern), {path, systemText}), path,
                     errorNumber);
}

/// The number of the line that holds the end of text, counting from 1 as the lines are split:
/// at CR LF, CR or LF.
qsizetype lineAtEndOf(QStringView text) {
    qsizetype line = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool crLf =
            text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n');
        if (!crLf && (text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n'))) {
            ++line;
        }
    }
    return line;
}

/// Names the file, and the line that holds the first character that cannot be decoded; goodText
/// is all that precedes that character.
FileError noMappingError(const std::string& path, QStringView goodText) {
    const std::string reason = text::fill(text::translate("IniFile", kNoMappingMessage),
                                          {std::to_string(lineAtEndOf(goodText))});
    return fileError(kCannotOpen, path, 0, reason);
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
    // None ends up here too, so a file that did not exist before is encoded as UTF-8.
    return QStringConverter::Utf8;
}

QByteArrayView byteOrderMark(TextEncoding encoding) {
    for (const ByteOrderMark& mark : kByteOrderMarks) {
        if (mark.encoding == encoding) {
            return mark.bytes;
        }
    }
    // Reached for None, which has no entry of its own; the UTF-8 mark must therefore stay first in
    // the table to agree with qtEncoding.
    return kByteOrderMarks.front().bytes;
}

QString decodeAll(QByteArrayView bytes, TextEncoding encoding, bool& failed) {
    QStringDecoder decoder(qtEncoding(encoding), QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    failed = decoder.hasError();
    return text;
}

/// The text before the first unpaired surrogate, or all of it.
QStringView beforeUnpairedSurrogate(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        } else if (text[i].isSurrogate()) {
            return text.first(i);
        }
    }
    return text;
}

/// The text that decodes well in front of the first unit that does not.
QString textBeforeUndecodable(QByteArrayView bytes, TextEncoding encoding) {
    bool failed = false;
    if (encoding == TextEncoding::Utf8) {
        const std::size_t good = text::wellFormedUtf8Length(
            std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())));
        return decodeAll(bytes.first(static_cast<qsizetype>(good)), encoding, failed);
    }
    const QString text = decodeAll(bytes.first(bytes.size() - bytes.size() % 2), encoding, failed);
    return beforeUnpairedSurrogate(text).toString();
}

// Qt's decoders let odd UTF-16 lengths and unpaired surrogates through, so those are checked
// here; the mark has been removed already, so a second one stays part of the text.
QString decode(QByteArrayView bytes, TextEncoding encoding, const std::string& path) {
    bool failed = encoding != TextEncoding::Utf8 && bytes.size() % 2 != 0;
    QString text;
    if (!failed) {
        text = decodeAll(bytes, encoding, failed);
    }
    if (failed || !text.isValidUtf16()) {
        throw noMappingError(path, textBeforeUndecodable(bytes, encoding));
    }
    return text;
}

// The mark alone decides the encoding, and without one the bytes count as UTF-8. For EF BB BF 41
// the encoding becomes Utf8 and only 41 is decoded.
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

// Covers the space, the tab and the other control characters up to 32, but not the no-break space
// (160).
bool isBlank(QChar c) {
    return c.unicode() <= 32;
}

QString trimBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    // For a text of blanks alone, begin has already reached end, so this loop does not run and the
    // result is empty.
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    return text.sliced(begin, end - begin).toString();
}

// Pairs are replaced first, so that "a\r\nb" gives two lines and not three with an empty one
// between. The text is taken by value, which leaves the caller's unchanged.
QStringList splitLines(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

// Expects a trimmed line, since a blank after "]" would make it an entry. "[]" passes and names a
// section with an empty name.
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
    // The first match wins, so with duplicate keys reading and writing both reach the same entry
    // and the later ones stay as they are.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const qsizetype equals = entries[i].indexOf(QLatin1Char('='));
        if (equals >= 0 && sameName(QStringView(entries[i]).first(equals), key)) {
            return i;
        }
    }
    return -1;
}

} // namespace

namespace {

/// The settings file holds one short line; anything much larger is not one, and reading it
/// whole would cost its size in memory and time.
constexpr std::size_t kLargestSettingsFileBytes = 1024 * 1024;

/// "Cannot open file "path". reason", the reason being the system's text or what stands there
/// instead of a regular file, or "... It is larger than 1 MiB, ..."; errorNumber the system's.
FileError cannotOpenError(const std::string& path, const sys::FileFailed& failure) {
    if (failure.tooLarge()) {
        return FileError(
            text::fill(text::translate("IniFile", "Cannot open file \"%1\". It is larger "
                                                  "than 1 MiB, which no settings file is"),
                       {path}),
            path, failure.errorNumber());
    }
    const std::string reason =
        failure.notRegular() ? text::translate(sys::kFilesContext, failure.what()) : failure.what();
    return fileError(kCannotOpen, path, failure.errorNumber(), reason);
}

/// "Cannot create file "path". systemText", or "... Not a regular file" for anything but a
/// folder or a regular file there.
FileError cannotCreateError(const std::string& path, const sys::FileFailed& failure) {
    if (failure.notRegular()) {
        return FileError(
            text::fill(text::translate("IniFile", "Cannot create file \"%1\". Not a regular file"),
                       {path}),
            path, 0);
    }
    return fileError(kCannotCreate, path, failure.errorNumber(), failure.what());
}

/// The bytes of the regular file at path; nothing when nothing is there (no such entry, or a
/// link that leads nowhere). Anything else that stands there is refused, never opened, so
/// that a FIFO cannot hold the read up.
std::optional<QByteArray> readRegularFile(const std::string& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    try {
        const sys::ReadableFile file(path);
        const std::string bytes = file.readAll(kLargestSettingsFileBytes);
        return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    } catch (const sys::FileFailed& failure) {
        if (failure.missing()) {
            return std::nullopt;
        }
        throw cannotOpenError(path, failure);
    }
}

void replaceFile(const std::string& path, QByteArrayView bytes) {
    try {
        sys::replaceRegularFile(
            path, std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size())));
    } catch (const sys::FileFailed& failure) {
        throw cannotCreateError(path, failure);
    }
}

} // namespace

std::string settingsFilePath(const char* home) {
    const std::string folder = home != nullptr && *home != '\0' ? home : sys::accountHomeFolder();
    return folder + sys::kFolderSeparator + "zelmdev.conf";
}

std::string userSettingsFilePath() {
    return settingsFilePath(sys::homeFolderFromEnvironment().c_str());
}

// When there are no bytes the object stays empty and unmodified with encoding None. A decoding
// error leaves the constructor, so no half-loaded object exists.
IniFile::IniFile(std::string path) : path_(std::move(path)) {
    const std::optional<QByteArray> bytes = readRegularFile(path_);
    if (!bytes) {
        return;
    }
    TextEncoding encoding = TextEncoding::None;
    const QString text = decodeWithMark(*bytes, encoding, path_);
    parse(text);
    encoding_ = encoding;
}

// Lines are trimmed before they are tested, so an indented ";" still starts a comment. A section
// name that occurs twice makes two sections; lookups find the first, while a save writes both.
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

// The pointer leads into sections_, so it must not be kept across a write that may add a section
// and move the list.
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
    // The new section goes to the end, which keeps the order of those loaded. The reference holds
    // only until the list grows again.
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
    // A found entry is sure to contain "=". In "COM=x" it stands at 3 and the value starts at 4;
    // "COM=" gives an empty value, not the default.
    return toUtf8(QStringView(entry).sliced(entry.indexOf(QLatin1Char('=')) + 1));
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    Section& target = sectionForWriting(fromUtf8(section));
    const QString name = fromUtf8(key);
    // The stored name takes the caller's spelling: writing "COM" over "com=x" leaves "COM=" with
    // the new value.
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
        // The reference stays valid while the entries are copied, because result grows only on the
        // next turn.
        SectionContents& copy = result.emplace_back(SectionContents{toUtf8(section.name), {}});
        for (const QString& entry : section.entries) {
            copy.entries.push_back(toUtf8(entry));
        }
    }
    return result;
}

// Each section ends with an empty line, so one entry gives "[DOSER]", "COM=x" and a blank line.
// Line ends are "\n" here, whatever the loaded file used.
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
    // The encoder is not asked to write a mark, so the one put in front is the only one added.
    return byteOrderMark(encoding).toByteArray() + QByteArray(encoder.encode(text));
}

void IniFile::saveIfModified() {
    if (!modified_) {
        return;
    }
    replaceFile(path_, serialize());
    // Cleared only after the replacement returned; if it throws, the flag stays set and a later
    // call tries again.
    modified_ = false;
}

void release(std::unique_ptr<IniFile>& file) {
    // Moving the object out first is what leaves file null and frees the object even when saving
    // throws. A file that is null already passes through with nothing written.
    const std::unique_ptr<IniFile> released = std::move(file);
    if (released) {
        released->saveIfModified();
    }
}

} // namespace settings
