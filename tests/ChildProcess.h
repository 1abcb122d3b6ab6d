#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

/// A program run by a test as its own process, its standard output and error captured through
/// pipes (so it sees no terminal), its environment the test's plus the given overrides. Whether
/// the program handles a signal is the system's to show. Per system: ChildProcessLinux.cpp,
/// ChildProcessOther.cpp.
class ChildProcess {
public:
    struct Result {
        /// The code the program exited with; none when a signal ended it, so that no comparison
        /// with an expected code passes for a program that was killed.
        std::optional<int> exitCode;
        /// The signal that ended the program; none when it exited by itself.
        std::optional<int> signal;
        std::string out;
        std::string err;
        double cpuSeconds = 0; ///< user and system time of the program
        long peakMemoryKiB = 0; ///< the most memory it held at once (its peak resident set)

        /// How the program ended, for reports: "exited with code 3", "was killed by signal 2
        /// (Interrupt)".
        std::string ending() const;
    };

    /// standardOutput: a descriptor to hand the program as its standard output (a terminal, a
    /// full device, a pipe nobody reads) instead of the capturing pipe; out then stays empty.
    /// standardError likewise, for a program that runs long and says much (err stays empty).
    ChildProcess(const std::vector<std::string>& argv,
                 const std::vector<std::pair<std::string, std::string>>& environment = {},
                 int standardOutput = -1, int standardError = -1);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void signal(int number) const;
    /// The program's process while it runs (until wait() has collected its end).
    pid_t pid() const { return pid_; }
    /// Whether this system shows which signals another process handles.
    static bool showsSignalHandlers();
    /// Waits until the program has a handler of its own for the signal, at most timeout; returns
    /// whether it came to have one. A signal sent before then ends the program as it ends any.
    bool waitUntilHandling(int signal,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    /// Where the running program's standard descriptors 0, 1 and 2 lead ("/dev/null",
    /// "pipe:[...]"; "" for one that is closed); empty where the system does not show it.
    std::vector<std::string> standardDescriptorTargets() const;
    /// Collects the output until the program ends, then how it ended.
    Result wait();

private:
    bool handles(int signal) const;

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};

/// Standard streams closed as a shell script closes them (`>&-`): the shell's redirections, and
/// the descriptors they close.
struct ClosedStreams {
    const char* redirections;
    std::vector<int> closed;
};

inline const ClosedStreams kClosedStreams[] = {
    {">&-", {1}}, {"2>&-", {2}}, {">&- 2>&-", {1, 2}}, {"<&- >&- 2>&-", {0, 1, 2}}};

/// argv to run through the shell with those streams closed; the shell execs the program itself.
inline std::vector<std::string> withStreamsClosed(const ClosedStreams& streams,
                                                  std::vector<std::string> argv) {
    argv.insert(argv.begin(),
                {"/bin/sh", "-c", std::string("exec \"$@\" ") + streams.redirections, "sh"});
    return argv;
}

/// Where each of the closed streams led in targets (standardDescriptorTargets), in order: all
/// "/dev/null" when the program put the null device on them.
inline std::vector<std::string> closedStreamTargets(const ClosedStreams& streams,
                                                    const std::vector<std::string>& targets) {
    std::vector<std::string> led;
    for (const int fd : streams.closed) {
        led.push_back(static_cast<std::size_t>(fd) < targets.size()
                          ? targets[static_cast<std::size_t>(fd)]
                          : "(not shown)");
    }
    return led;
}

/// Runs the program to its end.
ChildProcess::Result
runProcess(const std::vector<std::string>& argv,
           const std::vector<std::pair<std::string, std::string>>& environment = {});
