// The Windows files of settings/ and firmware/ against the system they run on: the settings
// file in the profile folder and its rewrite, the image file's checks, the list of COM ports.
#include "firmware/FirmwareImage.h"
#include "firmware/ImageIdentity.h"
#include "ports/PortInfo.h"
#include "ports/PortList.h"
#include "settings/IniFile.h"
#include "system/SystemText.h"
#include "text/Sha256.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include <windows.h>

namespace {

std::string readBytes(const std::string& path) {
    const HANDLE file = ::CreateFileW(sys::widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "<missing>";
    }
    std::string bytes(4096, '\0');
    DWORD got = 0;
    ::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    ::CloseHandle(file);
    // Cuts the buffer to what was read: a file of 21 bytes comes back as 21 bytes, not as 4096
    // with zeros behind them. Longer files would come back as their first 4096 bytes.
    bytes.resize(got);
    return bytes;
}

// CREATE_ALWAYS replaces whatever the file held. An ASSERT in a helper leaves only the helper: the
// failure is recorded, but the calling test goes on.
void writeBytes(const std::string& path, const std::string& bytes) {
    const HANDLE file = ::CreateFileW(sys::widen(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
}

DWORD attributesOf(const std::string& path) {
    return ::GetFileAttributesW(sys::widen(path).c_str());
}

void setAttributes(const std::string& path, DWORD attributes) {
    ::SetFileAttributesW(sys::widen(path).c_str(), attributes);
}

/// The names in folder: a failed or finished write leaves no temporary file behind.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    // The wildcard asks for what the folder holds; its bare path would find the folder itself.
    const HANDLE listing = ::FindFirstFileW(sys::widen(folder + "\\*").c_str(), &found);
    if (listing == INVALID_HANDLE_VALUE) {
        return names;
    }
    // FindFirstFileW has already delivered the first entry, so it is handled before the next one
    // is asked for.
    do {
        const std::string name = sys::narrow(found.cFileName);
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    } while (::FindNextFileW(listing, &found));
    ::FindClose(listing);
    return names;
}

/// What a call throws, or "" when it returns.
template <typename Call> std::string errorOf(Call call) {
    // Only exceptions derived from std::exception become text; anything else passes through and
    // fails the test.
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

// Takes the way of a changed setting: the constructor reads the file, WriteString changes the
// value held in memory, and release writes the file. A refused write is therefore thrown by
// release, after WriteString has returned.
void storePort(const std::string& path, const std::string& port) {
    auto file = std::make_unique<settings::IniFile>(path);
    file->WriteString(settings::kSection, settings::kPortKey, port);
    settings::release(file);
}

// The UTF-8 byte order mark, which a store puts in front of a new file and of one that had no
// mark.
const std::string kUtf8Mark = "\xEF\xBB\xBF";

// A folder of its own in the temporary folder, with a name no single-byte code page holds:
// the names reach the system through its wide-character calls.
class WindowsFolder : public ::testing::Test {
protected:
    WindowsFolder() {
        wchar_t temporary[MAX_PATH + 1];
        ::GetTempPathW(MAX_PATH + 1, temporary);
        // The temporary path ends in a backslash, so the name follows it directly. The name holds
        // U+00E4 and U+1F600; the second takes two UTF-16 units, so the conversion has to handle
        // surrogate pairs. The process id keeps test runs at the same time apart.
        folder_ = sys::narrow(temporary) + "zelm-\xC3\xA4\xF0\x9F\x98\x80-" +
                  std::to_string(::GetCurrentProcessId());
        ::CreateDirectoryW(sys::widen(folder_).c_str(), nullptr);
    }
    // DeleteFileW refuses a read-only file, so the attributes are reset first. RemoveDirectoryW
    // takes only an empty folder and the loop deletes only files, so a test that makes a subfolder
    // has to remove it itself.
    ~WindowsFolder() override {
        for (const std::string& name : namesIn(folder_)) {
            setAttributes(pathOf(name), FILE_ATTRIBUTE_NORMAL);
            ::DeleteFileW(sys::widen(pathOf(name)).c_str());
        }
        ::RemoveDirectoryW(sys::widen(folder_).c_str());
    }

    const std::string& folder() const { return folder_; }
    std::string pathOf(const std::string& name) const { return folder_ + "\\" + name; }

private:
    std::string folder_;
};

// ---- The settings file ----

// USERPROFILE as it was, put back however the test ends.
class ProfileRestoredAfterwards {
public:
    ProfileRestoredAfterwards() {
        wchar_t value[MAX_PATH + 1];
        const DWORD length = ::GetEnvironmentVariableW(L"USERPROFILE", value, MAX_PATH + 1);
        // The call returns 0 for a variable that is not set and the size needed when the buffer is
        // too small. Only a length in between means that value holds the text.
        if (length > 0 && length <= MAX_PATH) {
            saved_ = std::wstring(value, length);
        }
    }
    // A null value deletes the variable, so one that was not set before is not set afterwards
    // either.
    ~ProfileRestoredAfterwards() {
        ::SetEnvironmentVariableW(L"USERPROFILE", saved_.empty() ? nullptr : saved_.c_str());
    }
    // A copy's destructor would put the variable back while the test still needs its own value.
    ProfileRestoredAfterwards(const ProfileRestoredAfterwards&) = delete;
    ProfileRestoredAfterwards& operator=(const ProfileRestoredAfterwards&) = delete;

private:
    std::wstring saved_;
};

TEST(SettingsFilePath, IsZelmdevConfInTheProfileFolder) {
    // Needs a name: an unnamed temporary would be destroyed at the end of this line, before the
    // variable is changed.
    const ProfileRestoredAfterwards restored;
    const std::string accountFile = settings::settingsFilePath(nullptr);
    EXPECT_TRUE(accountFile.ends_with("\\zelmdev.conf")) << accountFile;
    // Something has to stand before the file name, so an empty profile folder fails here.
    EXPECT_GT(accountFile.size(), std::string("\\zelmdev.conf").size());

    ASSERT_TRUE(::SetEnvironmentVariableW(L"USERPROFILE", L"D:\\Users\\\u00C5sa"));
    // The wide U+00C5 has to come back as the UTF-8 bytes C3 85.
    EXPECT_EQ(settings::userSettingsFilePath(), "D:\\Users\\\xC3\x85sa\\zelmdev.conf");
    // Without the variable the folder has to come from elsewhere, and has to be the one found at
    // the start.
    ASSERT_TRUE(::SetEnvironmentVariableW(L"USERPROFILE", nullptr));
    EXPECT_EQ(settings::userSettingsFilePath(), accountFile);
}

TEST_F(WindowsFolder, SettingsAreWrittenNewAndRewrittenWithTheSameBytesAsElsewhere) {
    const std::string path = pathOf("zelmdev.conf");
    // A missing file is no error: it reads as one without entries, and the caller's default comes
    // back.
    EXPECT_EQ(settings::IniFile(path).ReadString("DOSER", "COM", "<default>"), "<default>");

    storePort(path, "COM7");
    EXPECT_EQ(readBytes(path), kUtf8Mark + "[DOSER]\nCOM=COM7\n\n");

    // The CRLF line ends become LF, the foreign section keeps its place and its entry, and a blank
    // line closes each section.
    writeBytes(path, "[Other]\r\nx=1\r\n[DOSER]\r\nCOM=COM1\r\n");
    storePort(path, "COM10");
    EXPECT_EQ(readBytes(path), kUtf8Mark + "[Other]\nx=1\n\n[DOSER]\nCOM=COM10\n\n");

    // UTF-16 little endian: 2 bytes of mark and 8 characters of 2 bytes make 18. The length is
    // given because the text holds zero bytes, at the first of which a plain literal would end.
    writeBytes(path, std::string("\xFF\xFE[\0D\0O\0S\0E\0R\0]\0\n\0", 18));
    storePort(path, "\xC3\xA4");
    // The file stays UTF-16: the port's UTF-8 bytes C3 A4 become E4 00. To the 18 bytes come the 7
    // characters of the new entry and the blank line, 14 bytes, which makes 32.
    EXPECT_EQ(readBytes(path),
              std::string("\xFF\xFE[\0D\0O\0S\0E\0R\0]\0\n\0C\0O\0M\0=\0\xE4\0\n\0\n\0", 32));
    EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"zelmdev.conf"});
}

TEST_F(WindowsFolder, ARewriteKeepsTheFilesAttributes) {
    const std::string path = pathOf("zelmdev.conf");
    writeBytes(path, "[DOSER]\nCOM=COM1\n");
    // Set after the file is written: CREATE_ALWAYS with normal attributes is refused on a file
    // that is already hidden.
    setAttributes(path, FILE_ATTRIBUTE_HIDDEN);
    storePort(path, "COM2");
    EXPECT_NE(attributesOf(path) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(settings::IniFile(path).ReadString("DOSER", "COM", ""), "COM2");
}

TEST_F(WindowsFolder, WhatCannotBeWrittenIsRefusedNamingThePathAndLeftAsItWas) {
    const std::string readOnly = pathOf("zelmdev.conf");
    writeBytes(readOnly, "[DOSER]\nCOM=COM1\n");
    setAttributes(readOnly, FILE_ATTRIBUTE_READONLY);
    // The folder in this path is never made, so the file cannot be created there.
    const std::string missingFolder = pathOf("missing\\zelmdev.conf");
    for (const std::string& path : {readOnly, missingFolder}) {
        const std::string error = errorOf([&] { storePort(path, "COM3"); });
        EXPECT_TRUE(error.starts_with("Cannot create file \"" + path + "\". ")) << error;
        // There has to be a reason behind the path; its wording is left open, as the system's
        // texts depend on its language.
        EXPECT_GT(error.size(), ("Cannot create file \"" + path + "\". ").size()) << error;
    }
    // A folder is refused when read already; one that took the file's place since, when written.
    const std::string becameFolder = pathOf("later.conf");
    // Read while nothing has this name, which counts as an empty file. The folder made next is
    // therefore met only by the write.
    auto readBefore = std::make_unique<settings::IniFile>(becameFolder);
    ASSERT_TRUE(::CreateDirectoryW(sys::widen(becameFolder).c_str(), nullptr));
    readBefore->WriteString(settings::kSection, settings::kPortKey, "COM3");
    const std::string error = errorOf([&] { settings::release(readBefore); });
    EXPECT_TRUE(error.starts_with("Cannot create file \"" + becameFolder + "\". ")) << error;
    // Succeeds only on an empty folder, so it also shows that the refused write put nothing
    // inside. It has to go before the names are compared below.
    ASSERT_TRUE(::RemoveDirectoryW(sys::widen(becameFolder).c_str()));
    EXPECT_EQ(readBytes(readOnly), "[DOSER]\nCOM=COM1\n");
    EXPECT_EQ(namesIn(folder()), std::vector<std::string>{"zelmdev.conf"});
}

TEST_F(WindowsFolder, ReadingRefusesAFileAboveOneMebibyteOrHeldByAnother) {
    const std::string path = pathOf("zelmdev.conf");
    // The 15 bytes in front of the filler take the file to 1,048,591 bytes, just over the limit of
    // 1,048,576.
    writeBytes(path, "[DOSER]\nCOM=x\n;" + std::string(1024 * 1024, 'x'));
    EXPECT_EQ(errorOf([&] { settings::IniFile file(path); }),
              "Cannot open file \"" + path +
                  "\". It is larger than 1 MiB, which no settings "
                  "file is");
    // 32 bytes less filler gives 1,048,559 bytes, 17 under the limit, and the same content is read
    // without complaint.
    writeBytes(path, "[DOSER]\nCOM=x\n;" + std::string(1024 * 1024 - 32, 'x'));
    EXPECT_EQ(errorOf([&] { settings::IniFile file(path); }), "");

    // A share mode of 0 refuses every other opening until this handle is closed.
    const HANDLE held = ::CreateFileW(sys::widen(path).c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    EXPECT_TRUE(errorOf([&] {
                    settings::IniFile file(path);
                }).starts_with("Cannot open file \"" + path + "\". "));
    ::CloseHandle(held);
    EXPECT_EQ(errorOf([&] { settings::IniFile file(folder()); }),
              "Cannot open file \"" + folder() + "\". It is a folder, not a regular file")
        << "a folder is named, not passed over";
}

// ---- The image file ----

TEST_F(WindowsFolder, AnImageWithAnyNameLoadsAndOnlyARegularFileIsOne) {
    const std::string image = pathOf("doser-\xC3\xA4.bin");
    writeBytes(image, std::string(300, '\x02'));
    auto buffer = std::make_unique<firmware::FileBufferArray>();
    // A value no load gives, so that the 300 below can only come from this one.
    std::int32_t size = -1;
    EXPECT_EQ(firmware::loadImage(image, *buffer, size).outcome, firmware::LoadOutcome::Loaded);
    EXPECT_EQ(size, 300);
    EXPECT_EQ((*buffer)[299], '\x02');
    EXPECT_EQ(firmware::fileNamePart(image), "doser-\xC3\xA4.bin");
    EXPECT_EQ(firmware::fileNamePart("C:/firmware/doser.bin"), "doser.bin");

    // NUL is a name Windows keeps for its null device, so no file has to be made for that row.
    const std::pair<std::string, std::string> refused[] = {
        {folder(), "It is a folder, not a regular file"},
        {"NUL", "It is a device node, not a regular file"},
        {pathOf("missing.bin"), ""}, // the system's own text
    };
    // An empty reason makes the check stop at the path, so the missing file's row passes with
    // whatever text the system adds.
    for (const auto& [path, reason] : refused) {
        const std::string error = errorOf([&] { firmware::loadImage(path, *buffer, size); });
        EXPECT_TRUE(error.starts_with("Cannot open file \"" + path + "\". " + reason)) << error;
    }
}

TEST(ImageIdentity, Sha256ComesFromQtCore) {
    EXPECT_EQ(text::sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// ---- The COM ports ----

TEST(PortList, EveryPortIsADeviceUnderItsOwnNameSortedAsAPersonExpects) {
    // On a machine without ports the loop does nothing and empty lists are compared; the checks on
    // fixed names at the end run all the same.
    const std::vector<ports::PortInfo> ports = ports::presentSerialPorts();
    std::vector<std::string> names;
    for (const ports::PortInfo& port : ports) {
        names.push_back(port.path);
        EXPECT_EQ(port.node, ports::deviceNodeOf(port.path));
        EXPECT_TRUE(ports::isSerialDeviceNode(port.path)) << port.path;
        EXPECT_TRUE(ports::isSerialDeviceNode("\\\\.\\" + port.path)) << port.path;
    }
    // Natural order puts COM2 before COM10, where a plain comparison of the texts would put COM10
    // first.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const auto& a, const auto& b) {
        return ports::naturalLess(a, b);
    }));
    EXPECT_EQ(ports::findSerialDevices(), names);
    EXPECT_FALSE(ports::isSerialDeviceNode("serial0"));
    EXPECT_EQ(ports::stableNameOf("COM1"), std::nullopt);
    // The device prefix is dropped and the name put in capitals.
    EXPECT_EQ(ports::deviceNodeOf("\\\\.\\com3"), "COM3");
}

// The ports the environment names (ZELMFLASH_TEST_PORTS="COM2 COM7 COM10": under wine, those
// HKLM\Software\Wine\Ports maps) are listed, in that order.
TEST(PortList, ListsThePortsTheSystemWasGiven) {
    const char* expected = std::getenv("ZELMFLASH_TEST_PORTS");
    if (expected == nullptr) {
        GTEST_SKIP() << "ZELMFLASH_TEST_PORTS names no ports";
    }
    std::vector<std::string> wanted;
    std::istringstream words(expected);
    for (std::string word; words >> word;) {
        wanted.push_back(word);
    }
    // Keeps the order of the listing, not that of the variable, so the comparison checks the order
    // too: COM2, COM10, COM7 would fail against COM2 COM7 COM10. Other ports of the machine are
    // passed over.
    std::vector<std::string> listed;
    for (const ports::PortInfo& port : ports::presentSerialPorts()) {
        if (std::find(wanted.begin(), wanted.end(), port.path) != wanted.end()) {
            listed.push_back(port.path);
        }
    }
    EXPECT_EQ(listed, wanted);
}

} // namespace
