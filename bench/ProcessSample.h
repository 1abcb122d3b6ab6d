#pragma once

// What a running process holds, read from the system while it runs. Per system:
// ProcessSampleLinux.cpp, ProcessSampleOther.cpp.
#include <optional>
#include <string>
#include <sys/types.h>

namespace bench {

struct ProcessSample {
    long residentKiB = 0; ///< its memory now
    long peakKiB = 0;     ///< the most memory it has held since it started its program
    int descriptors = 0;  ///< open file descriptors
    int threads = 0;
    std::string program; ///< the name of the program it runs (the first 15 characters)
};

/// When the process started, in the system's own count; tells one process from a later one
/// that was given the same id. Nothing once it has gone.
std::optional<unsigned long long> processStart(pid_t pid);

/// What the process holds now; nothing when it has gone, is a zombie, or the system does not
/// tell.
std::optional<ProcessSample> sampleProcess(pid_t pid);

} // namespace bench
