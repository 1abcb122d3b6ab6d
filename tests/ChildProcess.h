#pragma once

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

/// A program run by a test as its own process, its standard output and error captured through
/// pipes (so it sees no terminal), its environment the test's plus the given overrides.
class ChildProcess {
public:
    struct Result {
        int exitCode = -1; ///< the signal number + 128 when a signal ended it
        std::string out;
        std::string err;
        double cpuSeconds = 0; ///< user and system time of the program
        long peakMemoryKiB = 0; ///< the most memory it held at once (its peak resident set)
    };

    /// standardOutput: a descriptor to hand the program as its standard output (a terminal, a
    /// full device, a pipe nobody reads) instead of the capturing pipe; out then stays empty.
    ChildProcess(const std::vector<std::string>& argv,
                 const std::vector<std::pair<std::string, std::string>>& environment = {},
                 int standardOutput = -1);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void signal(int number) const;
    /// Collects the output until the program ends, then its exit code.
    Result wait();

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};

/// Runs the program to its end.
ChildProcess::Result
runProcess(const std::vector<std::string>& argv,
           const std::vector<std::pair<std::string, std::string>>& environment = {});
