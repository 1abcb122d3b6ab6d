// Any bytes as the settings file. Reading never crashes and fails only with the settings file's
// own errors; a file that reads, written back as "Apply" writes it and read again, gives the same
// sections and entries in the same encoding, and writing that once more gives the same bytes.
#include "settings/IniFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// In memory where the system offers it: every run writes the file twice, each with an fsync.
// Removed when the fuzzer ends normally; a crash leaves it for a look.
class ScratchFolder {
public:
    ScratchFolder() {
        for (const char* parent : {"/dev/shm", "/tmp"}) {
            path_ = std::string(parent) + "/zelmflash-fuzz-settings-XXXXXX";
            if (::mkdtemp(path_.data()) != nullptr) {
                return;
            }
        }
        std::abort();
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string file(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

const std::string& settingsPath() {
    static const ScratchFolder folder;
    static const std::string path = folder.file("zelmdev.conf");
    return path;
}

void writeBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

/// Stores the port again, as "Apply" does, and writes the file; returns what was stored.
std::vector<settings::SectionContents> applyAndSave(std::unique_ptr<settings::IniFile>& file) {
    const std::string port = file->ReadString(settings::kSection, settings::kPortKey, "/dev/x");
    file->WriteString(settings::kSection, settings::kPortKey, port);
    std::vector<settings::SectionContents> stored = file->contents();
    settings::release(file);
    return stored;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = settingsPath();
    writeBytes(path, data, size);
    std::unique_ptr<settings::IniFile> first;
    try {
        first = std::make_unique<settings::IniFile>(path);
    } catch (const settings::FileError&) {
        return 0; // undecodable: refused with its message, as the user sees it
    }
    const settings::TextEncoding encoding = first->encoding();
    const std::vector<settings::SectionContents> stored = applyAndSave(first);
    const std::string written = readBytes(path);

    auto second = std::make_unique<settings::IniFile>(path); // must read: it is our own file
    require(second->contents() == stored, "the file read back holds other sections or entries");
    require(second->encoding() == encoding, "the file read back has another encoding");
    applyAndSave(second);
    require(readBytes(path) == written, "writing the file read back gives other bytes");
    return 0;
}
