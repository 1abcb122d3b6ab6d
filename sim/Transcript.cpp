#include "sim/Transcript.h"

#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace sim {

namespace {

[[noreturn]] void throwFileError(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

[[noreturn]] void removeAndThrow(int error, const std::string& file, const std::string& what) {
    ::unlink(file.c_str());
    throw std::system_error(error, std::generic_category(), what);
}

void writeLine(std::FILE* file, const Event& event) {
    const double seconds = std::chrono::duration<double>(event.at).count();
    std::fprintf(file, "%8.3f s  %s\n", seconds, event.text.c_str());
    std::fflush(file);
}

bool watched(EventKind kind) {
    return kind != EventKind::WakeByte && kind != EventKind::BlockAccepted;
}

} // namespace

Transcript::Transcript(const std::string& logPath) {
    if (!logPath.empty()) {
        log_.reset(std::fopen(logPath.c_str(), "w"));
        if (!log_) {
            throwFileError("log file " + logPath);
        }
    }
}

void Transcript::write(const Event& event) {
    if (watched(event.kind)) {
        writeLine(stdout, event);
    }
    if (log_) {
        writeLine(log_.get(), event);
    }
}

void saveUpload(const std::string& path, const std::string& data) {
    const std::string fresh = path + ".zelmflash-sim-" + std::to_string(::getpid());
    std::FILE* file = std::fopen(fresh.c_str(), "wb");
    if (!file) {
        throwFileError("upload file " + fresh);
    }
    if (std::fwrite(data.data(), 1, data.size(), file) != data.size()) {
        const int error = errno;
        std::fclose(file);
        removeAndThrow(error, fresh, "upload file " + fresh);
    }
    if (std::fclose(file) != 0) {
        removeAndThrow(errno, fresh, "upload file " + fresh);
    }
    if (std::rename(fresh.c_str(), path.c_str()) != 0) {
        removeAndThrow(errno, fresh, "upload file " + path);
    }
}

} // namespace sim
