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
    /// filesInUse (the image, the ports, the settings file, the trace); a file it created for
    /// that is removed again.
    RecordLog(const std::string& path, const std::vector<std::string>& filesInUse);
    ~RecordLog();
    RecordLog(const RecordLog&) = delete;
    RecordLog& operator=(const RecordLog&) = delete;

    /// Appends line (LF included) in one write, on a line of its own even behind a record that
    /// an earlier writer left unfinished. A record written only in part is cut off again.
    void append(const std::string& line);
    /// Why records could not be written whole, or empty when every one was.
    std::string error();
    /// Closes the file and removes it when this run created it: for a run that is refused
    /// before it writes a record.
    void discard();

private:
    /// Takes the part of a record that a short write left at the file's end off again; says
    /// what became of it.
    std::string cutBack(long long writtenBytes);

    std::mutex mutex_;
    std::string path_;
    bool created_ = false;
    int fd_;
    std::string error_;
    int recordsLost_ = 0;
};

} // namespace cli
