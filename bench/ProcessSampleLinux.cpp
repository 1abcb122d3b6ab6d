#include "ProcessSample.h"

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>

// Linux shows every process under /proc: its status (memory, threads), its open descriptors.

namespace bench {

namespace {

std::string folderOf(pid_t pid) {
    return "/proc/" + std::to_string(pid);
}

/// "VmRSS:     10240 kB" as 10240.
long numberAfter(const std::string& line, std::size_t keyLength) {
    return std::stol(line.substr(keyLength));
}

int countDescriptors(pid_t pid) {
    DIR* folder = ::opendir((folderOf(pid) + "/fd").c_str());
    if (folder == nullptr) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = ::readdir(folder)) {
        count += entry->d_name[0] == '.' ? 0 : 1;
    }
    ::closedir(folder);
    return count;
}

} // namespace

std::optional<unsigned long long> processStart(pid_t pid) {
    std::ifstream file(folderOf(pid) + "/stat");
    std::string stat;
    if (!std::getline(file, stat)) {
        return std::nullopt;
    }
    // The command's name, in parentheses, may hold blanks: the fields are counted behind it.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    return std::stoull(field);
}

std::optional<ProcessSample> sampleProcess(pid_t pid) {
    std::ifstream status(folderOf(pid) + "/status");
    ProcessSample sample;
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) {
            sample.residentKiB = numberAfter(line, 6);
        } else if (line.starts_with("VmHWM:")) {
            sample.peakKiB = numberAfter(line, 6);
        } else if (line.starts_with("Name:\t")) {
            sample.program = line.substr(6);
        } else if (line.starts_with("Threads:")) {
            sample.threads = static_cast<int>(numberAfter(line, 8));
        }
    }
    sample.descriptors = countDescriptors(pid);
    if (sample.peakKiB == 0 || sample.descriptors < 0) {
        return std::nullopt; // gone, or a zombie without memory
    }
    return sample;
}

} // namespace bench
