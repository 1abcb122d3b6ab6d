#include "cli/RecordLog.h"

#include "cli/SystemFiles.h"

#include <stdexcept>

namespace cli {

namespace {

std::string fileError(const char* what, const std::string& path, const char* reason) {
    return std::string(what) + " \"" + path + "\". " + reason;
}

int openRecordFile(const std::string& path, const std::vector<std::string>& filesInUse) {
    int openError = 0;
    const int fd = openForWriting(path, true, openError);
    if (fd < 0) {
        throw std::runtime_error(fileError("Cannot open file", path, fileErrorText(openError).c_str()));
    }
    if (const std::string refusal = refusalToWrite(fd, filesInUse); !refusal.empty()) {
        closeFile(fd);
        throw std::runtime_error(fileError("Cannot write the records to", path, refusal.c_str()));
    }
    return fd;
}

} // namespace

RecordLog::RecordLog(const std::string& path, const std::vector<std::string>& filesInUse)
    : path_(path), fd_(openRecordFile(path, filesInUse)) {}

RecordLog::~RecordLog() {
    closeFile(fd_);
}

void RecordLog::append(const std::string& line) {
    std::lock_guard lock(mutex_);
    int writeError = 0;
    const long long written = writeOnce(fd_, line, writeError);
    if (written == static_cast<long long>(line.size()) || !error_.empty()) {
        return;
    }
    // A second write for the rest could land behind another program's record: report instead.
    error_ = fileError("Cannot write file", path_,
                       written < 0 ? fileErrorText(writeError).c_str()
                                       : "Only part of a record was written");
}

std::string RecordLog::error() {
    std::lock_guard lock(mutex_);
    return error_;
}

} // namespace cli
