/*
 * Starts a program with posix_spawn, captures its output through two pipes and reports how it
 * ended. The constructor connects the pipes, or the caller's descriptors, to the program's
 * standard output and error; wait() then drains the pipes before it reaps the process. pid_ links
 * the steps: it is positive until wait() sets it back to -1, which tells the destructor whether a
 * process is left to kill.
 */
#include "ChildProcess.h"

#include "Pipe.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

std::vector<std::string>
environmentWith(const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        bool overridden = false;
        for (const auto& [name, value] : overrides) {
            // The "=" keeps longer names apart: an override of TZ drops "TZ=UTC" but leaves
            // "TZDIR=/x".
            overridden = overridden || text.starts_with(name + "=");
        }
        if (!overridden) {
            entries.push_back(text);
        }
    }
    for (const auto& [name, value] : overrides) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

// The pointers borrow the strings' own storage, so texts must outlive them unchanged. The closing
// null marks the end of the list for posix_spawn.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::pair<std::string, std::string>>& environment,
                           int standardOutput, int standardError) {
    int out[2];
    int err[2];
    if (!openCloseOnExecPipe(out) || !openCloseOnExecPipe(err)) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, standardOutput >= 0 ? standardOutput : out[1],
                                     STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, standardError >= 0 ? standardError : err[1],
                                     STDERR_FILENO);
    std::vector<std::string> args = argv;
    std::vector<std::string> env = environmentWith(environment);
    // posix_spawn takes args[0] as a path, without a PATH search, and returns its error instead of
    // setting errno. Both temporary pointer lists live until the call is over.
    const int spawned = ::posix_spawn(&pid_, args[0].c_str(), &actions, nullptr,
                                      pointersTo(args).data(), pointersTo(env).data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (standardOutput >= 0) {
        ::close(out[0]); // the capturing pipe is not the program's: it ends at once
        // With -1 here, wait() does not count this stream as open and poll() skips it.
        out[0] = -1;
    }
    if (standardError >= 0) {
        ::close(err[0]);
        err[0] = -1;
    }
    out_ = out[0];
    err_ = err[0];
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + args[0]);
    }
}

ChildProcess::~ChildProcess() {
    // Killing alone would leave a zombie; wait() also reaps the process and closes the pipes.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        wait();
    }
}

void ChildProcess::signal(int number) const {
    ::kill(pid_, number);
}

bool ChildProcess::waitUntilHandling(int signal, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The handler is looked for before the deadline, so one already in place counts even with a
    // zero timeout.
    while (!handles(signal)) {
        if (!showsSignalHandlers() || std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Both pipes are read in turn as data arrives, and before wait4: a program blocked on a full pipe
// would never end.
ChildProcess::Result ChildProcess::wait() {
    Result result;
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = (out_ >= 0 ? 1 : 0) + (err_ >= 0 ? 1 : 0);
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, since a hang-up can come without POLLIN; the read then
            // returns 0 and the stream is closed.
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    rusage usage{};
    pid_t waited = -1;
    do {
        waited = ::wait4(pid_, &status, 0, &usage);
    } while (waited < 0 && errno == EINTR);
    // Once reaped, the number may be given to another process, which the destructor must not kill.
    pid_ = -1;
    if (waited < 0) {
        return result; // a status never read is no exit code: it tells nothing
    }
    result.peakMemoryKiB = usage.ru_maxrss;
    // Whole seconds and microseconds are summed apart: 1 s with 250000 and 500000 µs gives 1.75.
    result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

std::string ChildProcess::Result::ending() const {
    // This tests whether a code is present, so exit code 0 is reported too.
    if (exitCode) {
        return "exited with code " + std::to_string(*exitCode);
    }
    if (signal) {
        return "was killed by signal " + std::to_string(*signal) + " (" + ::strsignal(*signal) +
               ")";
    }
    return "ended, but its status could not be read";
}

ChildProcess::Result
runProcess(const std::vector<std::string>& argv,
           const std::vector<std::pair<std::string, std::string>>& environment) {
    return ChildProcess(argv, environment).wait();
}
