#include "ChildProcess.h"

#include <fstream>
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
