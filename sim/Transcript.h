#pragma once

#include "sim/Doser.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace sim {

/// Lines of events in one file, paced: of each kind of event at most kLinesPerKindPerSecond
/// a second on the device's clock; the others are counted, and their number is given in one
/// line before the next line shown and at the end. A flood of one byte thus writes a few lines
/// a second, not a line a byte, while a healthy exchange is shown whole.
class PacedLines {
public:
    static constexpr int kLinesPerKindPerSecond = 20;

    /// file stays the caller's and must outlive this object.
    explicit PacedLines(std::FILE* file);
    ~PacedLines(); // writes the counts still due
    PacedLines(const PacedLines&) = delete;
    PacedLines& operator=(const PacedLines&) = delete;

    void write(const Event& event);
    /// Writes the counts still due now rather than at the end of the object.
    void finish() { writeCounts(); }
    /// The error number of the first line that could not be written whole, or 0.
    int error() const { return error_; }

private:
    struct Pace {
        Time windowStart{0};
        int shownInWindow = 0; // 0: no window open
        std::size_t unshown = 0;
        Time lastUnshownAt{0};
    };

    /// Whether event fits its kind's pace; opens a new second for the kind when the last is over.
    bool admit(Pace& pace, Time at);
    void writeCounts();

    void writeLine(Time at, const std::string& text);

    std::FILE* file_;
    std::map<EventKind, Pace> paces_;
    int error_ = 0;
};

/// Writes the device's events as lines of time and text: the ones a watcher wants on standard
/// output (not every wake byte or accepted block), and every one into the log file when there
/// is one, both paced as PacedLines says. Each line is flushed at once, so a run that is killed
/// leaves its record.
class Transcript {
public:
    /// logPath empty: no log file. Throws std::system_error when the file cannot be created.
    explicit Transcript(const std::string& logPath);

    /// Writes event; says once on standard error when the log file could not take its line.
    void write(const Event& event);
    /// Writes what is still due, reporting a failure as write does.
    void finish();
    /// Whether a line could not be written to the log file: the log is incomplete.
    bool logFailed() const { return logFailed_; }

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, FileCloser> log_; // before logLines_, which writes into it
    PacedLines shownLines_;
    std::unique_ptr<PacedLines> logLines_;
    void checkLog();

    std::string logPath_;
    bool logFailed_ = false;
};

/// Why an upload could not be saved at path, or empty when it can: something there that is not
/// a regular file (or a link to one), or no folder to put a new file in. Looked at again, as
/// saveUpload does, when an upload comes.
std::string uploadFileRefusal(const std::string& path);

/// Writes data to path whole or not at all: into a new file beside it, then renamed over it.
/// Replaces only a regular file, through a symbolic link too; refuses anything else there (a
/// device, a pipe, a directory, a link that leads nowhere) with std::runtime_error. Throws
/// std::system_error when the file cannot be written.
void saveUpload(const std::string& path, const std::string& data);

} // namespace sim
