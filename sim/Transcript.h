#pragma once

#include "sim/Doser.h"

#include <cstdio>
#include <memory>
#include <string>

namespace sim {

/// Writes the device's events as lines of time and text: the ones a watcher wants on standard
/// output (not every wake byte or accepted block), and every one into the log file when there
/// is one. Each line is flushed at once, so a run that is killed leaves its record.
class Transcript {
public:
    /// logPath empty: no log file. Throws std::system_error when the file cannot be created.
    explicit Transcript(const std::string& logPath);

    void write(const Event& event);

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, FileCloser> log_;
};

/// Writes data to path whole or not at all: into a file beside it, then renamed over it.
/// Throws std::system_error.
void saveUpload(const std::string& path, const std::string& data);

} // namespace sim
