#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace cli {

/// A file that keeps growing by one line per record, shared by every device of a run and by any
/// other program appending to it at the same time: each record is one write() to a file opened
/// with O_APPEND, so records never interleave or overwrite each other.
class RecordLog {
public:
    /// Opens or creates path. Throws std::runtime_error naming the file when it cannot be
    /// opened, is no regular file (a device node or a FIFO is never written) or is one of
    /// filesInUse (the image, the ports, the trace).
    RecordLog(const std::string& path, const std::vector<std::string>& filesInUse);
    ~RecordLog();
    RecordLog(const RecordLog&) = delete;
    RecordLog& operator=(const RecordLog&) = delete;

    /// Appends line (LF included) in one write.
    void append(const std::string& line);
    /// Why a record could not be written whole, or empty when every one was.
    std::string error();

private:
    std::mutex mutex_;
    std::string path_;
    int fd_;
    std::string error_;
};

} // namespace cli
