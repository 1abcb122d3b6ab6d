// The Windows files of settings/ and firmware/ against the real system: the settings file in
// the profile folder and its rewrite, the image file's checks, and the list of COM ports. A
// plain program (no test framework is built for Windows here) that prints one line per check
// and exits 1 when any fails; run it under wine or on Windows. Arguments: the COM ports that
// must be listed, in the order the list must show them (e.g. COM2 COM7 COM10).
#include "firmware/FirmwareImage.h"
#include "firmware/ImageIdentity.h"
#include "settings/IniFile.h"
#include "settings/PortInfo.h"
#include "settings/PortList.h"
#include "text/WideText.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include <windows.h>

namespace {

// Counted up by check and read at the end of main, where any value but 0 turns into exit code 1.
int failures = 0;

// A failed check is printed and counted but does not stop the run, so one run shows the result of
// the later checks too.
void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    failures += ok ? 0 : 1;
}

// Returns the raw bytes with no conversion, so byte order marks and line ends can be compared. A
// file that can't be opened gives "<missing>", which keeps it apart from an empty file.
std::string readBytes(const std::string& path) {
    HANDLE f = ::CreateFileW(text::widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        return "<missing>";
    }
    // One read of at most 4096 bytes: enough for the small settings files compared here, not for
    // the 1 MiB ones written further down.
    char buffer[4096];
    DWORD got = 0;
    ::ReadFile(f, buffer, sizeof buffer, &got, nullptr);
    ::CloseHandle(f);
    return std::string(buffer, got);
}

// CREATE_ALWAYS replaces whatever the file held, so each call starts a case from exactly these
// bytes.
void writeBytes(const std::string& path, const std::string& bytes) {
    HANDLE f = ::CreateFileW(text::widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    ::WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(f);
}

// Counts the entries of a folder, subfolders included, leaving out "." and "..". A result of 1
// after a save means that the settings file stands alone there.
int filesIn(const std::string& folder) {
    WIN32_FIND_DATAW found;
    HANDLE h = ::FindFirstFileW(text::widen(folder + "\\*").c_str(), &found);
    int count = 0;
    if (h == INVALID_HANDLE_VALUE) {
        return 0;
    }
    // FindFirstFileW has already delivered the first entry, so it is examined before the next one
    // is asked for.
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            ++count;
        }
    } while (::FindNextFileW(h, &found));
    ::FindClose(h);
    return count;
}

// Turns an exception into its text; an empty result means that f returned normally. Something
// thrown that is not a std::exception passes through and ends the program.
template <typename F> std::string errorOf(F f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// One full cycle on a settings file: construct from the path, set a single key, hand the object to
// settings::release. An exception on the way reaches the caller, which is why the refusal checks
// wrap it in errorOf.
void save(const std::string& path, const std::string& port) {
    auto file = std::make_unique<settings::IniFile>(path);
    file->WriteString(settings::kSection, settings::kPortKey, port);
    settings::release(file);
}

// The ports named on the command line are listed, in that order, each a device, and the
// whole list is sorted as a person expects.
void checkPortList(const std::vector<std::string>& expected) {
    const std::vector<settings::PortInfo> ports = settings::presentSerialPorts();
    std::vector<std::string> listed;
    for (const settings::PortInfo& port : ports) {
        std::printf("port %s  %s\n", port.path.c_str(), settings::describe(port).c_str());
        listed.push_back(port.path);
        check(port.node == port.path && settings::isSerialDeviceNode(port.path),
              port.path + " is a device under its own name");
    }
    check(std::is_sorted(listed.begin(), listed.end(),
                         [](const std::string& a, const std::string& b) {
                             return settings::naturalLess(a, b);
                         }),
          "the ports are sorted as a person expects");
    // Keeps the listed order and drops ports nobody named, so extra ports on the machine do no
    // harm. With COM2 COM3 COM7 COM10 listed and COM2 COM7 COM10 expected, shown equals expected;
    // a plain text sort would put COM10 before COM2 and fail. Without arguments both lists are
    // empty and the check passes.
    std::vector<std::string> shown;
    std::copy_if(listed.begin(), listed.end(), std::back_inserter(shown), [&](const auto& name) {
        return std::find(expected.begin(), expected.end(), name) != expected.end();
    });
    check(shown == expected, "the ports named are listed in that order");
    check(settings::findSerialDevices() == listed, "the device names are the same list");
    check(!settings::isSerialDeviceNode("serial0") && !settings::stableNameOf("COM1"),
          "no Raspberry Pi aliases and no stable names");
}

} // namespace

int main(int argc, char** argv) {
    checkPortList(std::vector<std::string>(argv + 1, argv + argc));

    // The home folder.
    const std::string profile = settings::userSettingsFilePath();
    std::printf("userSettingsFilePath: %s\n", profile.c_str());
    std::printf("settingsFilePath(nullptr): %s\n", settings::settingsFilePath(nullptr).c_str());
    check(profile.ends_with("\\zelmdev.conf"), "the file is zelmdev.conf in the profile folder");
    ::SetEnvironmentVariableW(L"USERPROFILE", L"D:\\Users\\\u00c5sa");
    check(settings::userSettingsFilePath() == "D:\\Users\\\xc3\x85sa\\zelmdev.conf",
          "USERPROFILE names the folder, UTF-8 inside: " + settings::userSettingsFilePath());
    ::SetEnvironmentVariableW(L"USERPROFILE", nullptr);
    check(settings::userSettingsFilePath() == settings::settingsFilePath(nullptr),
          "without USERPROFILE the profile folder the shell knows");

    // A folder with a name beyond any code page; the program runs with the UTF-8 code page or
    // without, as the wide functions take the names.
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends its result with a backslash, so the name can follow directly. The last
    // character lies outside the 16-bit range and takes a surrogate pair in UTF-16.
    const std::string folder = text::narrow(temp) + "zelm-\xc3\xa4\xf0\x9f\x98\x80";
    ::CreateDirectoryW(text::widen(folder).c_str(), nullptr);
    // The folder name is the same in every run, so a stopped run may have left this file behind,
    // even read-only. Its attributes are reset first because DeleteFileW refuses a read-only file.
    const std::string path = folder + "\\zelmdev.conf";
    ::SetFileAttributesW(text::widen(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(text::widen(path).c_str());

    {
        const settings::IniFile none(path);
        check(none.ReadString("DOSER", "COM", "dflt") == "dflt" && !none.modified(),
              "no file: the defaults");
    }
    save(path, "COM7");
    // A new file starts with the UTF-8 byte order mark, ends its lines with a bare LF and closes
    // the section with an empty line.
    check(readBytes(path) == "\xEF\xBB\xBF[DOSER]\nCOM=COM7\n\n",
          "a new file (MoveFileExW) has the bytes");
    check(filesIn(folder) == 1, "no temporary file left after the first write");

    // The input has CRLF line ends and no byte order mark; the expected result has LF, the mark
    // and an empty line after each section.
    writeBytes(path, "[Other]\r\nx=1\r\n[DOSER]\r\nCOM=COM1\r\n");
    ::SetFileAttributesW(text::widen(path).c_str(), FILE_ATTRIBUTE_HIDDEN);
    save(path, "COM10");
    check(readBytes(path) == "\xEF\xBB\xBF[Other]\nx=1\n\n[DOSER]\nCOM=COM10\n\n",
          "a rewrite (ReplaceFileW) keeps the other sections");
    const DWORD attributes = ::GetFileAttributesW(text::widen(path).c_str());
    check((attributes & FILE_ATTRIBUTE_HIDDEN) != 0, "the rewrite keeps the old file's attributes");
    check(filesIn(folder) == 1, "no temporary file left after the rewrite");
    ::SetFileAttributesW(text::widen(path).c_str(), FILE_ATTRIBUTE_NORMAL);

    // The attributes must be back to normal by now: CREATE_ALWAYS with FILE_ATTRIBUTE_NORMAL is
    // denied on a hidden file. The explicit length of 18 is 2 bytes of mark and 8 characters of 2
    // bytes; without it the string would end at the first zero byte.
    writeBytes(path, std::string("\xFF\xFE[\0D\0O\0S\0E\0R\0]\0\n\0", 18));
    save(path, "\xc3\xa4");
    // The 32 bytes are the 18 from before, 12 for the six characters of the new line and 2 for the
    // closing empty line. The value goes in as UTF-8 c3 a4 and is stored as the single unit e4 00.
    check(readBytes(path) ==
              std::string("\xFF\xFE[\0D\0O\0S\0E\0R\0]\0\n\0C\0O\0M\0=\0\xe4\0\n\0\n\0", 32),
          "a UTF-16LE file stays UTF-16LE");

    ::SetFileAttributesW(text::widen(path).c_str(), FILE_ATTRIBUTE_READONLY);
    const std::string before = readBytes(path);
    const std::string readOnly = errorOf([&] { save(path, "COM3"); });
    std::printf("read-only: %s\n", readOnly.c_str());
    // Compares the fixed start of the message; the reason behind it is only printed.
    check(readOnly.starts_with("Cannot create file \"" + path + "\". "),
          "a read-only file is refused, naming the path");
    check(readBytes(path) == before && filesIn(folder) == 1, "and left as it was");
    ::SetFileAttributesW(text::widen(path).c_str(), FILE_ATTRIBUTE_NORMAL);

    // Constructing an IniFile on a folder succeeds, as the check after next shows, so this error
    // comes from a later step of save.
    const std::string onFolder = errorOf([&] { save(folder, "COM3"); });
    std::printf("folder: %s\n", onFolder.c_str());
    check(onFolder.starts_with("Cannot create file \"" + folder + "\". "), "a folder is refused");
    check(errorOf([&] { settings::IniFile f(folder); }).empty(), "a folder reads as no file");

    const std::string missing = folder + "\\no\\zelmdev.conf";
    const std::string noFolder = errorOf([&] { save(missing, "COM3"); });
    std::printf("missing folder: %s\n", noFolder.c_str());
    check(noFolder.starts_with("Cannot create file \"" + missing + "\". "), "a missing folder");

    // The text before the filler has 15 bytes, so this file is 15 bytes over 1 MiB and the next
    // one, with 32 fewer, is 17 bytes under it. The filler sits in a comment line.
    writeBytes(path, "[DOSER]\nCOM=x\n;" + std::string(1024 * 1024, 'x'));
    const std::string tooLarge = errorOf([&] { settings::IniFile f(path); });
    check(tooLarge == "Cannot open file \"" + path +
                          "\". It is larger than 1 MiB, which no settings file is",
          "a file above 1 MiB is refused: " + tooLarge);
    writeBytes(path, "[DOSER]\nCOM=x\n;" + std::string(1024 * 1024 - 32, 'x'));
    check(errorOf([&] { settings::IniFile f(path); }).empty(), "one just below is read");

    // Share mode 0 denies every other open while this handle lives, even from the same process. It
    // has to be closed before the file can be deleted.
    HANDLE locked = ::CreateFileW(text::widen(path).c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    const std::string sharing = errorOf([&] { settings::IniFile f(path); });
    std::printf("held by another program: %s\n", sharing.c_str());
    check(sharing.starts_with("Cannot open file \"" + path + "\". "), "an unreadable file");
    ::CloseHandle(locked);
    ::DeleteFileW(text::widen(path).c_str());

    // The image file.
    const std::string image = folder + "\\doser-\xc3\xa4.bin";
    writeBytes(image, std::string(300, 'Z'));
    auto buffer = std::make_unique<firmware::FileBufferArray>();
    // Starts at a value no load gives, so the 300 checked below must come from loadImage.
    std::int32_t size = -1;
    const firmware::ImageLoad load = firmware::loadImage(image, *buffer, size);
    check(load.outcome == firmware::LoadOutcome::Loaded && size == 300 && (*buffer)[299] == 'Z',
          "an image with a Unicode name loads");
    check(firmware::fileNamePart(image) == "doser-\xc3\xa4.bin", "its name part");
    check(firmware::fileNamePart("C:/fw/a.bin") == "a.bin", "a name part after a slash");
    check(firmware::sha256Hex("abc") ==
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
          "SHA-256 from Qt Core");
    // A folder, two device names and a missing file. NUL can be opened like a file, so an open
    // that succeeds is not enough for loadImage to accept a name.
    for (const std::string& refused :
         {folder, std::string("NUL"), std::string("\\\\.\\COM7"), folder + "\\missing.bin"}) {
        const std::string error = errorOf([&] { firmware::loadImage(refused, *buffer, size); });
        std::printf("image %s: %s\n", refused.c_str(), error.c_str());
        check(error.starts_with("Cannot open file \"" + refused + "\". "), "refused: " + refused);
    }
    ::DeleteFileW(text::widen(image).c_str());
    ::RemoveDirectoryW(text::widen(folder).c_str());
    std::printf("%d failures\n", failures);
    return failures == 0 ? 0 : 1;
}
