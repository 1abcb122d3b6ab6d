#include "ChildProcess.h"

#include <array>
#include <fstream>
#include <unistd.h>
#include <string>

bool ChildProcess::showsSignalHandlers() {
    return true;
}

// The process's status names the signals it catches as a mask of hexadecimal digits, the bit
// of signal n being bit n - 1.
bool ChildProcess::handles(int signal) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    const std::string key = "SigCgt:";
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(key)) {
            const unsigned long long caught = std::stoull(line.substr(key.size()), nullptr, 16);
            return ((caught >> (signal - 1)) & 1U) != 0;
        }
    }
    return false;
}

std::vector<std::string> ChildProcess::standardDescriptorTargets() const {
    std::vector<std::string> targets;
    for (int fd = 0; fd <= 2; ++fd) {
        const std::string link = "/proc/" + std::to_string(pid_) + "/fd/" + std::to_string(fd);
        std::array<char, 512> target{};
        const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
        targets.emplace_back(target.data(), length > 0 ? static_cast<std::size_t>(length) : 0);
    }
    return targets;
}
