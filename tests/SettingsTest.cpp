/*
 * Checks the settings file from finding its path through reading to rewriting it on disk. Many
 * cases are rows of a table: a row gives the bytes or the file system state to begin with and the
 * result to expect, and one test body per table runs them. Loading happens when an IniFile is
 * built; WriteString marks the object as modified, and settings::release or saveIfModified brings
 * it to disk. Writes that must fail are framed by two snapshots of the folder, which have to be
 * equal. Helper classes that change the effective user, the file size limit or HOME put it back
 * when they are destroyed.
 */
#include "FolderTest.h"
#include "ForkedChild.h"
#include "settings/IniFile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;
using settings::IniFile;
using settings::TextEncoding;

namespace {

const std::string kUtf8Mark = "\xEF\xBB\xBF";
// No row's file contains this text, so getting it back means that the key was not found, as
// opposed to found with an empty value.
constexpr char kDefault[] = "<default>";

// Writes unit by unit without checking surrogates, so unpaired ones get through, which the
// undecodable rows need. U+00E4 becomes E4 00 in little-endian and 00 E4 in big-endian order.
std::string utf16(std::u16string_view text, bool bigEndian) {
    std::string bytes;
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

std::string markedUtf16LE(std::u16string_view text) {
    return "\xFF\xFE" + utf16(text, false);
}

std::string markedUtf16BE(std::u16string_view text) {
    return "\xFE\xFF" + utf16(text, true);
}

// Binary mode keeps line ends as given. The stream is a temporary, so the file is closed when the
// statement ends and can be read right after.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t permissionBits(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// What a load throws, or "" when it succeeds.
std::string loadError(const std::string& path) {
    try {
        IniFile file(path);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

// Every path below folder with its kind, mode, owner and contents (a link: where it leads), to
// show that a failed write changed nothing and left no temporary file behind. Only regular files
// are read: reading a FIFO would wait for a writer.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string path = entry.path().string();
        struct stat info {};
        // lstat describes a link itself, so a link that leads nowhere can be recorded too.
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        std::ostringstream description;
        // The mode includes the file type: a regular file of root with 0644 starts as "100644 0:0
        // ", and then its bytes follow.
        description << std::oct << info.st_mode << std::dec << " " << info.st_uid << ":"
                    << info.st_gid;
        if (S_ISREG(info.st_mode)) {
            description << " " << readFile(path);
        } else if (S_ISLNK(info.st_mode)) {
            description << " -> " << fs::read_symlink(entry.path()).string();
        }
        // Lexically: fs::relative would name a link by the file it leads to.
        tree[entry.path().lexically_relative(folder).string()] = description.str();
    }
    return tree;
}

// Root reads any file whatever its mode, so the unreadable case runs as an ordinary user then.
class UnprivilegedWhileAlive {
public:
    // dropped_ is true only if root really gave up its effective user, so the destructor changes
    // back only what was changed. Only the effective ID moves; the real one stays root, which
    // permits the way back.
    UnprivilegedWhileAlive() : dropped_(::geteuid() == 0 && ::seteuid(65534) == 0) {}
    ~UnprivilegedWhileAlive() {
        if (dropped_) {
            EXPECT_EQ(::seteuid(0), 0) << std::strerror(errno);
        }
    }
    UnprivilegedWhileAlive(const UnprivilegedWhileAlive&) = delete;
    UnprivilegedWhileAlive& operator=(const UnprivilegedWhileAlive&) = delete;

    // Asks for the present user instead of dropped_, because a test started by an ordinary user
    // has nothing to drop and permissions apply all the same.
    bool permissionsApply() const { return ::geteuid() != 0; }

private:
    bool dropped_;
};

// Makes a write fail half-way through even for root: beyond the limit write() fails with EFBIG.
class FileSizeLimitWhileAlive {
public:
    explicit FileSizeLimitWhileAlive(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limited = saved_;
        // Only the soft limit is lowered: an ordinary process may raise it again up to the hard
        // limit, but could not raise the hard limit back.
        limited.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        // The default action of SIGXFSZ ends the process; only when the signal is ignored or
        // handled does write() return with EFBIG.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimitWhileAlive() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimitWhileAlive(const FileSizeLimitWhileAlive&) = delete;
    FileSizeLimitWhileAlive& operator=(const FileSizeLimitWhileAlive&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

/// A folder for the settings files the tests read and write.
class SettingsFolder : public FolderTest {};

// gtest makes this part of the test's name, so row names must be unique within a table and free of
// blanks and punctuation.
template <typename Row> std::string rowName(const ::testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

// Failure reports name the row instead of dumping its bytes.
template <typename Row>
requires requires(const Row& row) {
    row.name;
}
// gtest finds this by argument-dependent lookup, so it must stay in the namespace of the row
// types.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// ---- Location ----

TEST(SettingsFilePath, JoinsHomeAndFileNameAsText) {
    EXPECT_EQ(settings::settingsFilePath("/Users/ann"), "/Users/ann/zelmdev.conf");
    EXPECT_EQ(settings::settingsFilePath("/Users/ann/"), "/Users/ann//zelmdev.conf");
    // Without HOME the account's own home folder holds the file, never the root folder.
    const std::string accountFile = std::string(::getpwuid(::getuid())->pw_dir) + "/zelmdev.conf";
    EXPECT_EQ(settings::settingsFilePath(""), accountFile);
    EXPECT_EQ(settings::settingsFilePath(nullptr), accountFile);
}

// HOME as it was, put back however the test ends.
class HomeRestoredAfterwards {
public:
    HomeRestoredAfterwards() {
        if (const char* home = std::getenv("HOME")) {
            saved_ = home;
        }
    }
    ~HomeRestoredAfterwards() {
        if (saved_) {
            ::setenv("HOME", saved_->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }
    HomeRestoredAfterwards(const HomeRestoredAfterwards&) = delete;
    HomeRestoredAfterwards& operator=(const HomeRestoredAfterwards&) = delete;

private:
    std::optional<std::string> saved_;
};

TEST(SettingsFilePath, TheUsersFileIsInTheHomeFolderTheEnvironmentNames) {
    // Declared before the first change, so HOME is put back even if an ASSERT leaves the test
    // early.
    const HomeRestoredAfterwards restored;
    ASSERT_EQ(::setenv("HOME", "/home/ann", 1), 0);
    EXPECT_EQ(settings::userSettingsFilePath(), "/home/ann/zelmdev.conf");
    ASSERT_EQ(::unsetenv("HOME"), 0);
    const std::string accountFile = std::string(::getpwuid(::getuid())->pw_dir) + "/zelmdev.conf";
    EXPECT_EQ(settings::userSettingsFilePath(), accountFile);
}

// ---- Reading ----

// A folder in the file's place is no missing file: NotAFileTest.
TEST_F(SettingsFolder, NoFileGivesAnEmptyObjectAndTheDefaults) {
    for (const std::string& path : {pathOf("missing.conf"), std::string()}) {
        SCOPED_TRACE(path);
        const IniFile file(path);
        EXPECT_EQ(file.ReadString(settings::kSection, settings::kPortKey, "/dev/ttyUSB0"),
                  "/dev/ttyUSB0");
        // A default that was handed out does not count as a change, so saveIfModified has nothing
        // to write. TextEncoding::None tells a missing file from an empty one, which reads as Utf8
        // (row EmptyFile).
        EXPECT_FALSE(file.modified());
        EXPECT_EQ(file.encoding(), TextEncoding::None);
    }
}

struct ReadRow {
    std::string name;
    std::string fileBytes;
    std::string expectedPort;
    TextEncoding expectedEncoding = TextEncoding::Utf8;
};

class ReadingTest : public SettingsFolder, public ::testing::WithParamInterface<ReadRow> {};

TEST_P(ReadingTest, ReadsThePortOfDoser) {
    const std::string path = pathOf("zelmdev.conf");
    writeFile(path, GetParam().fileBytes);
    const IniFile file(path);
    EXPECT_EQ(file.ReadString(settings::kSection, settings::kPortKey, kDefault),
              GetParam().expectedPort);
    EXPECT_EQ(file.encoding(), GetParam().expectedEncoding);
    EXPECT_FALSE(file.modified());
}

// Names match without regard to case, and blanks and control characters around names and values
// are dropped: in "  com  =  /dev/cu.b \t " the key is com and the value /dev/cu.b. A line is
// split at its first equals sign, so "COM = a=b " gives "a=b". Of repeated sections only the first
// is searched: with Baud in the first [DOSER] and COM in the second, the default comes back.
// U+1F600 takes two UTF-16 units, D83D DE00, and must arrive as the four UTF-8 bytes F0 9F 98 80.
INSTANTIATE_TEST_SUITE_P(
    Rows, ReadingTest,
    ::testing::Values(
        ReadRow{"Utf8WithoutMark", "[DOSER]\nCOM=/dev/cu.a\n", "/dev/cu.a"},
        ReadRow{"Utf8WithMark", kUtf8Mark + "[DOSER]\r\nCOM=/dev/cu.\xC3\xA4\r\n",
                "/dev/cu.\xC3\xA4"},
        ReadRow{"Utf16LEWithMark", markedUtf16LE(u"[DOSER]\r\nCOM=/dev/cu.\u00E4\U0001F600\r\n"),
                "/dev/cu.\xC3\xA4\xF0\x9F\x98\x80", TextEncoding::Utf16LE},
        ReadRow{"Utf16BEWithMark", markedUtf16BE(u"[DOSER]\nCOM=/dev/cu.\u00E4\U0001F600\n"),
                "/dev/cu.\xC3\xA4\xF0\x9F\x98\x80", TextEncoding::Utf16BE},
        ReadRow{"EmptyFile", "", kDefault},
        ReadRow{"LowerCaseNamesAndBlanks", "[ doser ]\n  com  =  /dev/cu.b \t \n", "/dev/cu.b"},
        ReadRow{"ControlCharactersTrimmed", "\x01[\x02 DOSER \x1f]\x1f\nCOM\x03=\x04/dev/cu.c\x05",
                "/dev/cu.c"},
        ReadRow{"CarriageReturnsOnly", "[DOSER]\rCOM=/dev/cu.d\r", "/dev/cu.d"},
        ReadRow{"EmptyValueIsNotTheDefault", "[DOSER]\nCOM=\n", ""},
        ReadRow{"BlankValueIsEmpty", "[DOSER]\nCOM =  \t\n", ""},
        ReadRow{"ValueKeepsLaterEquals", "[DOSER]\nCOM = a=b \n", "a=b"},
        ReadRow{"CommentsAndLinesBeforeFirstSection",
                "COM=/dev/before\n;[DOSER]\n[DOSER]\n; COM=/dev/comment\n  ;COM=/dev/indented\n"
                "COM=/dev/cu.e\n",
                "/dev/cu.e"},
        ReadRow{"FirstOfRepeatedSections", "[DOSER]\nCOM=/dev/first\n[doser]\nCOM=/dev/second\n",
                "/dev/first"},
        ReadRow{"OnlyFirstOfRepeatedSectionsSearched", "[DOSER]\nBaud=1\n[DOSER]\nCOM=/dev/x\n",
                kDefault},
        ReadRow{"FirstOfRepeatedKeys", "[DOSER]\nCOM=/dev/first\ncom=/dev/second\n", "/dev/first"},
        ReadRow{"LineWithoutEqualsIsNoKey", "[DOSER]\nCOM\n", kDefault},
        ReadRow{"KeyOfAnotherSection", "[Other]\nCOM=/dev/x\n[DOSER]\n", kDefault}),
    rowName<ReadRow>);

struct UndecodableRow {
    std::string name;
    std::string fileBytes;
    int line; // the line that holds the first byte that is no text
};

// A bad byte refuses the whole file, even when it stands after the settings that were asked for.
class UndecodableTest : public SettingsFolder,
                        public ::testing::WithParamInterface<UndecodableRow> {};

// Named with the file and the line, in the words the system uses for a bad encoding.
TEST_P(UndecodableTest, LoadingThrowsNoMappingNamingTheFileAndTheLine) {
    const std::string path = pathOf("zelmdev.conf");
    writeFile(path, GetParam().fileBytes);
    EXPECT_EQ(loadError(path), "Cannot open file \"" + path + "\". Line " +
                                   std::to_string(GetParam().line) +
                                   ": No mapping for the Unicode character exists in the target "
                                   "multi-byte code page");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UndecodableTest,
    ::testing::Values(UndecodableRow{"Latin1WithoutMark", "[DOSER]\nCOM=/dev/cu.\xE9\n", 2},
                      UndecodableRow{"OverlongUtf8AfterMark",
                                     kUtf8Mark + "[DOSER]\nCOM=\xC0\xAF\n", 2},
                      UndecodableRow{"TruncatedUtf8AtEnd", "[DOSER]\nCOM=\xE2\x82", 2},
                      UndecodableRow{"StrayByteAfterTheSettings",
                                     kUtf8Mark + "[DOSER]\nCOM=/dev/ttyUSB0\n\n\xFF", 4},
                      UndecodableRow{"StrayByteAfterCrLfLines",
                                     "[DOSER]\r\nCOM=/dev/ttyUSB0\r\n\r\n\x80", 4},
                      UndecodableRow{"StrayByteAfterCrLines", "[DOSER]\rCOM=/dev/x\r\xFE", 3},
                      UndecodableRow{"StrayByteInTheFirstLine", "\xFF[DOSER]\nCOM=/dev/x\n", 1},
                      UndecodableRow{"Utf16LEOddLength", markedUtf16LE(u"[DOSER]") + "A", 1},
                      UndecodableRow{"Utf16LEStrayByteAfterTheSettings",
                                     markedUtf16LE(u"[DOSER]\nCOM=/dev/x\n\n") + "\n", 4},
                      UndecodableRow{"Utf16LEUnpairedHighSurrogate",
                                     markedUtf16LE(std::u16string{u'[', char16_t(0xD800), u']'}),
                                     1},
                      UndecodableRow{"Utf16BEUnpairedLowSurrogate",
                                     markedUtf16BE(std::u16string{u'a', u'\r', u'\n', u'b', u'\n',
                                                                  char16_t(0xDC00)}),
                                     3}),
    rowName<UndecodableRow>);

TEST_F(SettingsFolder, UnreadableFileThrowsCannotOpen) {
    const std::string path = pathOf("zelmdev.conf");
    writeFile(path, "[DOSER]\nCOM=/dev/x\n");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    ASSERT_EQ(::chmod(folder().c_str(), 0711), 0); // the file itself stays reachable

    // The user is switched only after the file and its modes are in place. The load then runs with
    // the reduced rights, and the destructor restores root before the fixture's teardown.
    const UnprivilegedWhileAlive unprivileged;
    if (!unprivileged.permissionsApply()) {
        GTEST_SKIP() << "running as root and cannot change the effective user";
    }
    EXPECT_EQ(loadError(path), "Cannot open file \"" + path + "\". " + std::strerror(EACCES));
}

TEST_F(SettingsFolder, FileOfMoreThanOneMebibyteIsRefusedUnread) {
    const std::string path = pathOf("zelmdev.conf");
    // A valid file at the front, so only the size can be the reason.
    writeFile(path, "[DOSER]\nCOM=/dev/x\n;" + std::string(1024 * 1024, 'x') + "\n");
    EXPECT_EQ(loadError(path), "Cannot open file \"" + path +
                                   "\". It is larger than 1 MiB, which no settings file is");

    // The text around the x's is 21 bytes: 20 in front and the line end. The first file therefore
    // has 1048576 + 21 bytes and is refused; this one has 1048576 - 32 + 21 = 1048565, which is 11
    // below the limit, and loads.
    writeFile(path, "[DOSER]\nCOM=/dev/x\n;" + std::string(1024 * 1024 - 32, 'x') + "\n");
    EXPECT_EQ(loadError(path), "");
}

// Something that stands where the settings file belongs but is no regular file is named and
// refused, never passed over as if there were no file, and never opened: a FIFO would wait for
// a writer. Nothing there at all, or a link that leads nowhere, is no file yet.
struct NotAFileRow {
    std::string name;
    void (*prepare)(const std::string& path);
    std::string reason; // after "Cannot open file "...". "; empty: loads as no file
};

class NotAFileTest : public SettingsFolder, public ::testing::WithParamInterface<NotAFileRow> {};

TEST_P(NotAFileTest, IsRefusedByNameWithoutWaiting) {
    const std::string path = pathOf("zelmdev.conf");
    GetParam().prepare(path);
    // In a child: should the load wait on the FIFO after all, the child is ended and says so.
    const std::string message = runInChild(
        [&] {
            ::alarm(10);
            return loadError(path);
        },
        false);
    EXPECT_EQ(message, GetParam().reason.empty()
                           ? ""
                           : "Cannot open file \"" + path + "\". " + GetParam().reason);
}

// A link is judged by what it leads to, so the reason for a link to a FIFO says FIFO and not link.
// /dev/null would read as an empty file, so without the refusal the settings would silently look
// empty. The target with ".gone" is never created; such a link counts as no file and loads without
// an error.
INSTANTIATE_TEST_SUITE_P(
    Rows, NotAFileTest,
    ::testing::Values(
        NotAFileRow{"AFolder", [](const std::string& path) { fs::create_directory(path); },
                    "It is a folder, not a regular file"},
        NotAFileRow{"AFifo",
                    [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
                    "It is a FIFO, not a regular file"},
        NotAFileRow{"ALinkToAFifo",
                    [](const std::string& path) {
                        ASSERT_EQ(::mkfifo((path + ".fifo").c_str(), 0644), 0);
                        fs::create_symlink(path + ".fifo", path);
                    },
                    "It is a FIFO, not a regular file"},
        NotAFileRow{"ALinkToADevice",
                    [](const std::string& path) { fs::create_symlink("/dev/null", path); },
                    "It is a device node, not a regular file"},
        NotAFileRow{"NothingThere", [](const std::string&) {}, ""},
        NotAFileRow{"ALinkThatLeadsNowhere",
                    [](const std::string& path) { fs::create_symlink(path + ".gone", path); }, ""}),
    rowName<NotAFileRow>);

// ---- Writing ----

TEST_F(SettingsFolder, ContentsAreTheSectionsAndEntriesAsTheyWillBeWritten) {
    const std::string path = pathOf("zelmdev.conf");
    writeFile(path, "stray\n[ doser ]\n com = /dev/x \n;note\nflag\n[Other]\n[doser]\nB=2\n");
    const IniFile file(path);
    // Shows what a rewrite keeps. "stray" stands before any section and ";note" is a comment, so
    // both are gone; " com = /dev/x " is trimmed to "com=/dev/x"; "flag" stays although it has no
    // equals sign. The second [doser] is not merged into the first, and names keep the file's
    // spelling.
    const std::vector<settings::SectionContents> expected = {
        {"doser", {"com=/dev/x", "flag"}}, {"Other", {}}, {"doser", {"B=2"}}};
    EXPECT_EQ(file.contents(), expected);
}

TEST_F(SettingsFolder, ModifiedByEveryWriteAndClearedBySaving) {
    const std::string path = pathOf("zelmdev.conf");
    writeFile(path, "[DOSER]\nCOM=/dev/x\n");
    IniFile file(path);
    EXPECT_FALSE(file.modified());

    // The same value as in the file still counts as a change: the flag does not depend on what was
    // there before.
    file.WriteString(settings::kSection, settings::kPortKey, "/dev/x");
    EXPECT_TRUE(file.modified());
    file.saveIfModified();
    EXPECT_FALSE(file.modified());

    IniFile untouched(pathOf("never-written.conf"));
    untouched.saveIfModified();
    EXPECT_FALSE(fs::exists(untouched.path()));
}

struct WriteRow {
    std::string name;
    std::optional<std::string> fileBytesBefore;
    std::string expectedFileBytes;
};

class WritingTest : public SettingsFolder, public ::testing::WithParamInterface<WriteRow> {};

TEST_P(WritingTest, ReleaseWritesTheWholeFile) {
    const std::string path = pathOf("zelmdev.conf");
    if (GetParam().fileBytesBefore) {
        writeFile(path, *GetParam().fileBytesBefore);
    }
    auto file = std::make_unique<IniFile>(path);
    file->WriteString(settings::kSection, settings::kPortKey, "/dev/x");
    // Saves the file and empties the pointer, so file must not be dereferenced afterwards.
    settings::release(file);

    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(readFile(path), GetParam().expectedFileBytes);
    EXPECT_EQ(IniFile(path).ReadString(settings::kSection, settings::kPortKey, kDefault), "/dev/x");
}

// Sections are written with LF line ends and a blank line behind each, whatever the input used.
// UTF-8 files come out with a mark even if they had none, while UTF-16 files keep their encoding.
// A section keeps the spelling in the file but a replaced key takes that of the call: "[doser]\n
// com = /dev/x \n" becomes "[doser]\nCOM=/dev/x\n\n" behind the mark. Among repeated sections or
// keys only the first is changed, and a key missing there is appended to it even if a later
// section has one.
INSTANTIATE_TEST_SUITE_P(
    Rows, WritingTest,
    ::testing::Values(
        WriteRow{"NewFile", std::nullopt, kUtf8Mark + "[DOSER]\nCOM=/dev/x\n\n"},
        WriteRow{"OtherSectionsKeptCommentsAndBlanksDropped",
                 "; ZelmFlash\r\nstray=1\r\n[Window]\r\n Left = 10 \r\n\r\n; note\r\n"
                 "[DOSER]\r\nCOM=/dev/old\r\nBaud=19200\r\n[Extra]\r\nflag\r\n",
                 kUtf8Mark + "[Window]\nLeft=10\n\n[DOSER]\nCOM=/dev/x\nBaud=19200\n\n"
                             "[Extra]\nflag\n\n"},
        WriteRow{"LowerCaseSectionKeptKeyAsGiven", "[doser]\n com = /dev/x \n",
                 kUtf8Mark + "[doser]\nCOM=/dev/x\n\n"},
        WriteRow{"Utf16LEWrittenBackAsUtf16LE",
                 markedUtf16LE(u"[DOSER]\r\nCOM=/dev/old\r\n[\u00DC]\r\n"),
                 markedUtf16LE(u"[DOSER]\nCOM=/dev/x\n\n[\u00DC]\n\n")},
        WriteRow{"Utf16BEWrittenBackAsUtf16BE", markedUtf16BE(u"[DOSER]\nCOM=/dev/old\n"),
                 markedUtf16BE(u"[DOSER]\nCOM=/dev/x\n\n")},
        WriteRow{"MissingSectionAppended", "[Other]\nA=1\n",
                 kUtf8Mark + "[Other]\nA=1\n\n[DOSER]\nCOM=/dev/x\n\n"},
        WriteRow{"MissingKeyAppendedToFirstOfRepeatedSections",
                 "[DOSER]\nBaud=1\n[DOSER]\nCOM=/dev/old\n",
                 kUtf8Mark + "[DOSER]\nBaud=1\nCOM=/dev/x\n\n[DOSER]\nCOM=/dev/old\n\n"},
        WriteRow{"FirstOfRepeatedKeysReplaced", "[DOSER]\ncom=/dev/a\nCOM=/dev/b\n",
                 kUtf8Mark + "[DOSER]\nCOM=/dev/x\nCOM=/dev/b\n\n"}),
    rowName<WriteRow>);

TEST_F(SettingsFolder, AValueReadIsStoredAgainUnchanged) {
    // A mark character at the start of a value is text like any other, not a byte-order mark.
    const std::string path = pathOf("zelmdev.conf");
    // The mark's first byte is no blank or control character, so trimming stops there and the \x01
    // behind it survives. If reading dropped the mark, \x01 would move to the front of the value
    // and be trimmed on the next load.
    writeFile(path, "[DOSER]\nCOM=\xEF\xBB\xBF\x01/dev/x\n");
    auto file = std::make_unique<IniFile>(path);
    const std::string port = file->ReadString(settings::kSection, settings::kPortKey, kDefault);
    file->WriteString(settings::kSection, settings::kPortKey, port);
    settings::release(file);
    EXPECT_EQ(port, "\xEF\xBB\xBF\x01/dev/x");
    EXPECT_EQ(IniFile(path).ReadString(settings::kSection, settings::kPortKey, kDefault), port);
}

struct FailedWriteRow {
    std::string name;
    std::string relativePath;
    void (*prepare)(const std::string& target);
    int expectedError;
    std::optional<rlim_t> fileSizeLimit = std::nullopt;
    // What prepare makes appears only after the file was read: a folder in the file's place
    // is refused when read already (NotAFileTest).
    bool preparedAfterReading = false;
};

class FailedWriteTest : public SettingsFolder,
                        public ::testing::WithParamInterface<FailedWriteRow> {};

TEST_P(FailedWriteTest, ThrowsCannotCreateAndChangesNothing) {
    const std::string target = pathOf(GetParam().relativePath);
    std::unique_ptr<IniFile> file;
    if (GetParam().preparedAfterReading) {
        // Reads while the target is still absent; otherwise the load would throw before the write
        // could be tested.
        file = std::make_unique<IniFile>(target);
    }
    GetParam().prepare(target);
    if (!file) {
        file = std::make_unique<IniFile>(target);
    }
    file->WriteString(settings::kSection, settings::kPortKey, "/dev/cu.new-adapter");
    // Taken after prepare and before the save, so a difference can only come from the save.
    const auto before = snapshot(folder());

    std::string message;
    {
        // The inner block ends the limit before the checks: a failure report written to a file
        // would be cut off by it as well.
        std::optional<FileSizeLimitWhileAlive> limit;
        if (GetParam().fileSizeLimit) {
            limit.emplace(*GetParam().fileSizeLimit);
        }
        try {
            settings::release(file);
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
    }
    EXPECT_EQ(message,
              "Cannot create file \"" + target + "\". " + std::strerror(GetParam().expectedError));
    // The pointer is emptied even when saving throws, so a failed save cannot be tried again
    // through it.
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(snapshot(folder()), before);
}

// With a limit of 8 bytes the new contents break off after the three-byte mark and "[DOSE", so the
// old file survives only if the rewrite leaves it alone until the new bytes are complete. prepare
// runs before the limit is set and can write its longer file. The file "keep" shows that a folder
// in the way is neither emptied nor replaced.
INSTANTIATE_TEST_SUITE_P(
    Rows, FailedWriteTest,
    ::testing::Values(
        FailedWriteRow{"FolderMissing", "missing/zelmdev.conf", [](const std::string&) {}, ENOENT},
        FailedWriteRow{"TargetIsAFolder", "zelmdev.conf",
                       [](const std::string& target) {
                           fs::create_directory(target);
                           writeFile(target + "/keep", "inside");
                       },
                       EISDIR, std::nullopt, true},
        FailedWriteRow{"WriteFailsHalfWay", "zelmdev.conf",
                       [](const std::string& target) {
                           writeFile(target, "; mine\n[DOSER]\nCOM=/dev/old\n[Window]\nLeft=1\n");
                       },
                       EFBIG, rlim_t{8}}),
    rowName<FailedWriteRow>);

TEST_F(SettingsFolder, ExistingFileKeepsItsPermissionBitsNewFileGetsTheDefault) {
    const std::string existing = pathOf("existing.conf");
    writeFile(existing, "[DOSER]\n");
    // 0604 is what no default would give: under the mask 027 a new file gets 0666 & ~027 = 0640,
    // and even one created with 0604 would end as 0600. A file that replaces the old one therefore
    // needs its bits set explicitly.
    ASSERT_EQ(::chmod(existing.c_str(), 0604), 0);
    const mode_t savedMask = ::umask(027);

    for (const std::string& path : {existing, pathOf("new.conf")}) {
        auto file = std::make_unique<IniFile>(path);
        file->WriteString(settings::kSection, settings::kPortKey, "/dev/x");
        settings::release(file);
    }
    ::umask(savedMask);

    EXPECT_EQ(permissionBits(existing), 0604u);
    EXPECT_EQ(permissionBits(pathOf("new.conf")), 0640u);
}

TEST_F(SettingsFolder, SymbolicLinkStaysALinkAndItsFileIsWritten) {
    ASSERT_TRUE(fs::create_directory(pathOf("dotfiles")));
    writeFile(pathOf("dotfiles/zelmdev.conf"), "[DOSER]\nCOM=/dev/old\n");
    fs::create_symlink("dotfiles/zelmdev.conf", pathOf("zelmdev.conf"));

    auto file = std::make_unique<IniFile>(pathOf("zelmdev.conf"));
    file->WriteString(settings::kSection, settings::kPortKey, "/dev/x");
    settings::release(file);

    // A rewrite that renamed its new file onto the given path would have replaced the link, and
    // the file it leads to would still hold the old text.
    EXPECT_TRUE(fs::is_symlink(pathOf("zelmdev.conf")));
    EXPECT_EQ(readFile(pathOf("dotfiles/zelmdev.conf")), kUtf8Mark + "[DOSER]\nCOM=/dev/x\n\n");
}

// The rewrite replaces only a regular file the user may write, and keeps its owner, group and
// permission bits; where the safe rewrite cannot do that, the file is written in place as before.
// Runs in a child process, as root or as user 65534, in a home folder built by prepare.
struct RewriteRow {
    std::string name;
    bool asNobody;
    void (*prepare)(const std::string& home);
    std::string refusal; // the reason after "Cannot create file "...". "; empty: saved
    std::string writtenFile = "zelmdev.conf"; // where a saved file's bytes must land
    // Owner, group and mode the written file must end with; for a row that expects a refusal the
    // test returns before they are looked at.
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0644;
    // What prepare makes appears only after the file was read: a file that was no regular file
    // when read is refused then already (NotAFileTest).
    bool preparedAfterReading = false;
};

class RewriteTest : public SettingsFolder, public ::testing::WithParamInterface<RewriteRow> {};

constexpr char kOldFile[] = "[DOSER]\nCOM=/dev/old\n";

// Giving a file to another user needs root. chmod sets the exact bits, whatever the umask left
// when the file was made.
void ownedFile(const std::string& path, uid_t owner, gid_t group, mode_t mode) {
    writeFile(path, kOldFile);
    EXPECT_EQ(::chown(path.c_str(), owner, group), 0);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
}

// With 0755 only the owner, apart from root, can create or rename files in the folder, so the
// owner decides whether user 65534 could put a new file in the old one's place.
void ownedFolder(const std::string& path, uid_t owner) {
    EXPECT_EQ(::chown(path.c_str(), owner, owner == 0 ? 0 : kNobodyGid), 0);
    EXPECT_EQ(::chmod(path.c_str(), 0755), 0);
}

TEST_P(RewriteTest, ReplacesOnlyARegularFileAndKeepsItsOwnerGroupAndMode) {
    if (!canSwitchUsers()) {
        GTEST_SKIP() << "needs root, to build the files of two users";
    }
    const RewriteRow& row = GetParam();
    const std::string home = pathOf("home");
    ASSERT_EQ(::chmod(folder().c_str(), 0755), 0);
    ASSERT_TRUE(fs::create_directory(home));
    const std::string path = home + "/zelmdev.conf";
    std::optional<IniFile> readBefore;
    if (row.preparedAfterReading) {
        // Read by the parent while nothing is there; the child later works on a copy of this
        // object.
        readBefore.emplace(path);
    }
    row.prepare(home);
    auto before = snapshot(home);

    // An exception cannot cross from one process to the other, so the child returns its text, or
    // an empty one for success.
    const std::string message = runInChild(
        [&] {
            auto file = readBefore ? std::make_unique<IniFile>(*readBefore)
                                   : std::make_unique<IniFile>(path);
            file->WriteString(settings::kSection, settings::kPortKey, "/dev/cu.new");
            try {
                settings::release(file);
            } catch (const settings::FileError& error) {
                return std::string(error.what());
            }
            return std::string();
        },
        row.asNobody);

    if (!row.refusal.empty()) {
        EXPECT_EQ(message, "Cannot create file \"" + path + "\". " + row.refusal);
        EXPECT_EQ(snapshot(home), before);
        return;
    }
    EXPECT_EQ(message, "");
    const std::string written = home + "/" + row.writtenFile;
    EXPECT_EQ(readFile(written), kUtf8Mark + "[DOSER]\nCOM=/dev/cu.new\n\n");
    struct stat info {};
    ASSERT_EQ(::lstat(written.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_uid, row.owner);
    EXPECT_EQ(info.st_gid, row.group);
    EXPECT_EQ(info.st_mode & 07777, row.mode);
    auto after = snapshot(home);
    // The written file is meant to differ, so it is taken out of both snapshots and the rest must
    // be equal. For a file that was not there before, the second erase does nothing.
    after.erase(row.writtenFile);
    before.erase(row.writtenFile);
    EXPECT_EQ(after, before); // links stay links, and no temporary file is left behind
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RewriteTest,
    ::testing::Values(
        RewriteRow{"LinkToADeviceNode", false,
                   [](const std::string& home) {
                       // The null device's numbers: harmless should the node ever be opened.
                       ASSERT_EQ(::mknod((home + "/node").c_str(), S_IFCHR | 0666, makedev(1, 3)),
                                 0);
                       fs::create_symlink("node", home + "/zelmdev.conf");
                   },
                   "Not a regular file", "zelmdev.conf", 0, 0, 0644, true},
        RewriteRow{"LinkToAFifo", false,
                   [](const std::string& home) {
                       ASSERT_EQ(::mkfifo((home + "/fifo").c_str(), 0644), 0);
                       fs::create_symlink(home + "/fifo", home + "/zelmdev.conf");
                   },
                   "Not a regular file", "zelmdev.conf", 0, 0, 0644, true},
        RewriteRow{"AFifo", false,
                   [](const std::string& home) {
                       ASSERT_EQ(::mkfifo((home + "/zelmdev.conf").c_str(), 0644), 0);
                   },
                   "Not a regular file", "zelmdev.conf", 0, 0, 0644, true},
        RewriteRow{"ReadOnlyFileOfTheUser", true,
                   [](const std::string& home) {
                       // The user owns the folder and could put a new file in place of the
                       // read-only one, yet the save must respect the file's own mode and fail
                       // with EACCES.
                       ownedFolder(home, kNobodyUid);
                       ownedFile(home + "/zelmdev.conf", kNobodyUid, kNobodyGid, 0444);
                   },
                   std::strerror(EACCES)},
        RewriteRow{"WritableFileInAFolderTheUserMayNotWrite", true,
                   [](const std::string& home) {
                       // The user can make no new file in root's folder, so the bytes have to go
                       // into the existing file, which the user may write.
                       ownedFolder(home, 0);
                       ownedFile(home + "/zelmdev.conf", kNobodyUid, kNobodyGid, 0600);
                   },
                   "", "zelmdev.conf", kNobodyUid, kNobodyGid, 0600},
        RewriteRow{"GroupWritableFileOfAnotherOwner", true,
                   [](const std::string& home) {
                       ownedFolder(home, kNobodyUid);
                       // Writable for the user only through its group. A new file would belong to
                       // user 65534, who cannot give it to root, so owner 0 survives only by
                       // writing in place.
                       ownedFile(home + "/zelmdev.conf", 0, kNobodyGid, 0664);
                   },
                   "", "zelmdev.conf", 0, kNobodyGid, 0664},
        RewriteRow{"FileOfTheUserWrittenByRoot", false,
                   [](const std::string& home) {
                       // A new file made by root would belong to root at first, so a replacement
                       // has to take over the old owner and group.
                       ownedFile(home + "/zelmdev.conf", kNobodyUid, kNobodyGid, 0640);
                   },
                   "", "zelmdev.conf", kNobodyUid, kNobodyGid, 0640},
        RewriteRow{"LinkToAFileNotYetThere", false,
                   [](const std::string& home) {
                       fs::create_directory(home + "/dotfiles");
                       // The link names a file that does not exist yet; the save creates it there
                       // and leaves the link. The child inherits the mask 022, so the new file
                       // gets 0666 & ~022 = 0644, the mode this row expects.
                       fs::create_symlink("dotfiles/zelmdev.conf", home + "/zelmdev.conf");
                       ::umask(022);
                   },
                   "", "dotfiles/zelmdev.conf", 0, 0, 0644}),
    rowName<RewriteRow>);

} // namespace
