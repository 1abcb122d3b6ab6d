/*
 * Prints device events as timed text lines on standard output and, when a path is given, in a log
 * file, and saves an upload's data to a file. Each destination has its own PacedLines, which
 * limits the lines of each kind of event and later writes a count of those it held back. An upload
 * goes into a temporary file beside its target and is then renamed over it, so that a failed write
 * leaves the old file whole. uploadFileRefusal makes the path checks of saveUpload without writing
 * anything.
 */
#include "sim/Transcript.h"

#include "system/Files.h"
#include "system/SystemText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace sim {

namespace {

constexpr Time kPaceWindow = std::chrono::seconds(1);

// Takes the cause from errno, so it must come straight after the call that failed.
[[noreturn]] void throwFileError(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// These two kinds can come once per byte or block, up to thousands in one upload, so they go to
// the log alone.
bool watched(EventKind kind) {
    return kind != EventKind::WakeByte && kind != EventKind::BlockAccepted;
}

/// What events of kind are called in the line that counts the ones not shown.
const char* pluralOf(EventKind kind) {
    switch (kind) {
    case EventKind::CommandLine:
        return "command lines";
    case EventKind::Calibration:
        return "calibrations";
    case EventKind::Reset:
        return "resets";
    case EventKind::WakeByte:
        return "unanswered wake bytes";
    case EventKind::NakSent:
        return "wake bytes answered";
    case EventKind::BlockAccepted:
        return "blocks accepted";
    case EventKind::BlockRefused:
        return "blocks refused";
    case EventKind::BlockDropped:
        return "blocks dropped";
    case EventKind::UploadEnded:
        return "uploads ended";
    case EventKind::Unplugged:
        return "unplugs";
    }
    // Reached only by a value outside the enumerators; with no default label, a compiler can warn
    // about a kind that lacks a case.
    return "events";
}

} // namespace

PacedLines::PacedLines(std::FILE* file) : file_(file) {}

// Counts still pending are written here, so the file must still be open.
PacedLines::~PacedLines() {
    writeCounts();
}

void PacedLines::write(const Event& event) {
    Pace& pace = paces_[event.kind];
    if (!admit(pace, event.at)) {
        ++pace.unshown;
        pace.lastUnshownAt = event.at;
        return;
    }
    // The counts first, so that the lines stay in the order of the events they stand for.
    writeCounts();
    // The counts of every kind are flushed before this line, not only those of its own kind.
    writeLine(event.at, event.text);
}

void PacedLines::writeLine(Time at, const std::string& text) {
    const double seconds = std::chrono::duration<double>(at).count();
    // A failing stdio call need not set errno; clearing it keeps an older error from being
    // reported, and EIO then stands in.
    errno = 0;
    const bool written =
        std::fprintf(file_, "%8.3f s  %s\n", seconds, text.c_str()) >= 0 && std::fflush(file_) == 0;
    // The first error is kept; later lines are still tried.
    if (!written && error_ == 0) {
        error_ = errno != 0 ? errno : EIO;
    }
}

// A window opens with the first line shown, not on whole seconds: one opened at 3.2 s covers
// events before 4.2 s, and an event at 4.2 s opens the next.
bool PacedLines::admit(Pace& pace, Time at) {
    if (pace.shownInWindow == 0 || at - pace.windowStart >= kPaceWindow) {
        pace.windowStart = at;
        pace.shownInWindow = 0;
    }
    if (pace.shownInWindow == kLinesPerKindPerSecond) {
        return false;
    }
    ++pace.shownInWindow;
    return true;
}

void PacedLines::writeCounts() {
    for (auto& [kind, pace] : paces_) {
        if (pace.unshown > 0) {
            // Count lines bypass admit, so they use up none of a kind's allowance.
            writeLine(pace.lastUnshownAt, "... and " + std::to_string(pace.unshown) + " more " +
                                              pluralOf(kind) + ", not shown one by one");
            pace.unshown = 0;
        }
    }
}

Transcript::Transcript(const std::string& logPath) : shownLines_(stdout), logPath_(logPath) {
    if (!logPath.empty()) {
        // An existing log is emptied.
        log_.reset(std::fopen(logPath.c_str(), "w"));
        if (!log_) {
            throwFileError("log file " + logPath);
        }
        logLines_ = std::make_unique<PacedLines>(log_.get());
    }
}

void Transcript::write(const Event& event) {
    if (watched(event.kind)) {
        shownLines_.write(event);
    }
    if (logLines_) {
        logLines_->write(event);
        checkLog();
    }
}

void Transcript::finish() {
    shownLines_.finish();
    if (logLines_) {
        logLines_->finish();
        checkLog();
    }
}

void Transcript::checkLog() {
    // Reports a failing log once, however many lines are lost after it.
    if (logLines_->error() != 0 && !logFailed_) {
        logFailed_ = true;
        std::fprintf(stderr,
                     "zelmflash-sim: cannot write the log file %s: %s; lines are missing "
                     "from it\n",
                     logPath_.c_str(), sys::systemErrorText(logLines_->error()).c_str());
    }
}

namespace {

/// What a file type is called in an error message.
std::string typeName(mode_t mode) {
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a named pipe";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    if (S_ISLNK(mode)) {
        return "a symbolic link";
    }
    return "not a regular file";
}

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
    throw std::runtime_error("upload file " + path + " " + why + "; it is left alone");
}

/// The file that saving to path replaces or creates: path itself, or the regular file a
/// symbolic link there leads to. Refuses anything else.
std::string replaceableFile(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        // Any other error, such as a folder that may not be searched, does not prove that the name
        // is free.
        if (errno != ENOENT) {
            throwFileError("upload file " + path);
        }
        // stat follows links and lstat does not, so a name only lstat finds is a dangling link.
        if (::lstat(path.c_str(), &status) == 0) {
            refuse(path, "is a symbolic link that leads nowhere");
        }
        return path; // a new file
    }
    if (!S_ISREG(status.st_mode)) {
        struct stat own {};
        const bool link = ::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
        refuse(path,
               (link ? "leads to " : "is ") + typeName(status.st_mode) + ", not a regular file");
    }
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
        throwFileError("upload file " + path);
    }
    // Renaming onto a link would replace the link itself. The resolved path keeps it, and puts the
    // temporary file in the real file's folder.
    return resolved;
}

// "a.bin" gives ".", "/a.bin" gives "/" and "out/a.bin" gives "out".
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

/// The permissions a file gets that replaces target: target's own, or for a new file what
/// the process's umask leaves of read and write for all.
mode_t modeFor(const std::string& target) {
    struct stat status {};
    if (::stat(target.c_str(), &status) == 0) {
        return status.st_mode & 07777;
    }
    // The mask can only be read by setting it, so this happens once, and later changes to it go
    // unnoticed.
    static const mode_t mask = [] {
        const mode_t current = ::umask(0);
        ::umask(current);
        return current;
    }();
    // A mask of 022 leaves 0644.
    return 0666 & ~mask;
}

/// Writes data into a new file of its own name in folder (never one that was there, nor a
/// link's target) and returns the name.
std::string writeFresh(const std::string& folder, const std::string& data, mode_t mode) {
    std::string name = (folder == "/" ? "" : folder) + "/.zelmflash-sim-upload-XXXXXX";
    // mkstemp fills in the six X in place and creates the file for its owner alone, hence the
    // fchmod below.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        throwFileError("temporary upload file in " + folder);
    }
    // The error is passed in because close and unlink may change errno.
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(name.c_str());
        throw std::system_error(error, std::generic_category(), "upload file " + name);
    };
    if (const int error = sys::writeAll(fd, data); error != 0) {
        fail(error);
    }
    if (::fchmod(fd, mode) != 0) {
        fail(errno);
    }
    // Closing can still report a failed write. fail is not used here, as it would close the
    // descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(name.c_str());
        throw std::system_error(error, std::generic_category(), "upload file " + name);
    }
    return name;
}

} // namespace

std::string uploadFileRefusal(const std::string& path) {
    try {
        const std::string folder = folderOf(replaceableFile(path));
        struct stat status {};
        if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            return "upload file " + path + ": there is no folder " + folder + " to write it in";
        }
        // The folder's permission counts, not the old file's, since saving creates and renames
        // entries there.
        if (::access(folder.c_str(), W_OK) != 0) {
            return "upload file " + path + ": the folder " + folder + " cannot be written (" +
                   sys::systemErrorText(errno) + ")";
        }
        return {};
    } catch (const std::exception& error) {
        return error.what();
    }
}

void saveUpload(const std::string& path, const std::string& data) {
    const std::string target = replaceableFile(path);
    const std::string fresh = writeFresh(folderOf(target), data, modeFor(target));
    // Looked at again just before the rename, which replaces whatever is there by then.
    struct stat status {};
    // lstat shows a link put there meanwhile as a link, so it is refused; a missing target is
    // fine.
    if (::lstat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        ::unlink(fresh.c_str());
        refuse(target, "has become " + typeName(status.st_mode) + ", not a regular file");
    }
    if (::rename(fresh.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(fresh.c_str());
        throw std::system_error(error, std::generic_category(), "upload file " + target);
    }
}

} // namespace sim
