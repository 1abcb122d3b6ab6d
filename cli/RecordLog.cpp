#include "cli/RecordLog.h"

#include "cli/TracePort.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace cli {

namespace {

std::string fileError(const char* what, const std::string& path, const char* reason) {
    return std::string(what) + " \"" + path + "\". " + reason;
}

} // namespace

RecordLog::RecordLog(const std::string& path, const std::vector<std::string>& filesInUse)
    // Non-blocking, so that a FIFO at path cannot hold the open up before it is refused.
    : path_(path),
      fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                 0666)) {
    if (fd_ < 0) {
        throw std::runtime_error(fileError("Cannot open file", path, std::strerror(errno)));
    }
    if (const std::string refusal = refusalToWrite(fd_, filesInUse); !refusal.empty()) {
        ::close(fd_);
        throw std::runtime_error(fileError("Cannot write the records to", path, refusal.c_str()));
    }
}

RecordLog::~RecordLog() {
    ::close(fd_);
}

void RecordLog::append(const std::string& line) {
    std::lock_guard lock(mutex_);
    ssize_t written = -1;
    do {
        written = ::write(fd_, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    if (written == static_cast<ssize_t>(line.size()) || !error_.empty()) {
        return;
    }
    // A second write for the rest could land behind another program's record: report instead.
    error_ = fileError("Cannot write file", path_,
                       written < 0 ? std::strerror(errno) : "Only part of a record was written");
}

std::string RecordLog::error() {
    std::lock_guard lock(mutex_);
    return error_;
}

} // namespace cli
