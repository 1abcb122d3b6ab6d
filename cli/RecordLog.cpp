#include "cli/RecordLog.h"

#include "system/Files.h"

#include <stdexcept>

namespace cli {

namespace {

std::string fileError(const char* what, const std::string& path, const char* reason) {
    return std::string(what) + " \"" + path + "\". " + reason;
}

int openRecordFile(const std::string& path, const std::vector<std::string>& filesInUse,
                   bool& created) {
    int openError = 0;
    const int fd = sys::openForWriting(path, true, openError, created);
    if (fd < 0) {
        throw std::runtime_error(
            fileError("Cannot open file", path, sys::fileErrorText(openError).c_str()));
    }
    if (const std::string refusal = sys::refusalToWrite(fd, filesInUse); !refusal.empty()) {
        sys::closeFile(fd);
        if (created) {
            sys::removeFile(path);
        }
        throw std::runtime_error(fileError("Cannot write the records to", path, refusal.c_str()));
    }
    return fd;
}

} // namespace

RecordLog::RecordLog(const std::string& path, const std::vector<std::string>& filesInUse)
    : path_(path), fd_(openRecordFile(path, filesInUse, created_)) {}

RecordLog::~RecordLog() {
    if (fd_ >= 0) {
        sys::closeFile(fd_);
    }
}

void RecordLog::discard() {
    std::lock_guard lock(mutex_);
    sys::closeFile(fd_);
    fd_ = -1;
    if (created_) {
        sys::removeFile(path_);
    }
}

void RecordLog::append(const std::string& line) {
    std::lock_guard lock(mutex_);
    // A record left unfinished (by a writer whose cut failed, or that was killed) must not
    // swallow this one into its line.
    const std::string record = sys::endsInLineBreak(fd_) ? line : "\n" + line;
    int writeError = 0;
    const long long written = sys::writeOnce(fd_, record, writeError);
    if (written == static_cast<long long>(record.size())) {
        return;
    }
    ++recordsLost_;
    if (!error_.empty()) {
        return;
    }
    // A second write for the rest could land behind another program's record: the part that
    // went out is taken back instead.
    error_ = written < 0
                 ? fileError("Cannot write file", path_, sys::fileErrorText(writeError).c_str())
                 : fileError("Cannot write file", path_,
                             ("Only " + std::to_string(written) + " of a record's " +
                              std::to_string(record.size()) +
                              " bytes were written (is the disk "
                              "full?); " +
                              cutBack(written))
                                 .c_str());
}

std::string RecordLog::cutBack(long long writtenBytes) {
    int error = 0;
    const long long end = sys::filePosition(fd_, error);
    // Only while nothing was appended behind it is the part at the end of the file this run's.
    if (end >= writtenBytes && sys::fileSize(fd_, error) == end &&
        sys::truncateFile(fd_, end - writtenBytes) == 0) {
        return "that part was taken off again";
    }
    return "that part stays in the file, and the next record starts on a new line";
}

std::string RecordLog::error() {
    std::lock_guard lock(mutex_);
    if (error_.empty()) {
        return {};
    }
    return std::to_string(recordsLost_) + (recordsLost_ == 1 ? " record" : " records") +
           " not written. " + error_;
}

} // namespace cli
