/*
 * Runs a piece of test work in a forked process, as an ordinary user if wanted, and brings its
 * text back through a pipe. The child turns exceptions into text, writes everything and exits; the
 * parent reads to the end of the pipe and then collects the exit status.
 */
#include "ForkedChild.h"

#include "Pipe.h"

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool becomeNobody() {
    // The user must change last, since afterwards the process has no right to change its groups.
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNobodyGid) == 0 && ::setuid(kNobodyUid) == 0;
}

std::string childResult(const std::function<std::string()>& work, bool asNobody) {
    if (asNobody && !becomeNobody()) {
        return "<cannot become user 65534>";
    }
    try {
        return work();
    } catch (const std::exception& error) {
        return std::string("<uncaught: ") + error.what() + ">";
    }
}

void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace

bool canSwitchUsers() {
    return ::geteuid() == 0;
}

std::string runInChild(const std::function<std::string()>& work, bool asNobody) {
    int pipe[2];
    if (!openCloseOnExecPipe(pipe)) {
        return "<no pipe>";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        writeAll(pipe[1], childResult(work, asNobody));
        ::_exit(0); // no test framework or Qt clean-up runs twice
    }
    ::close(pipe[1]);
    // The parent's write end is closed by now; otherwise readAll would never see the end. Reading
    // comes before waitpid because a child with more text than the pipe holds would block and
    // never exit.
    std::string result = child < 0 ? "<cannot fork>" : readAll(pipe[0]);
    ::close(pipe[0]);
    int status = 0;
    if (child > 0 &&
        (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)) {
        result += "<child did not end normally>";
    }
    return result;
}
