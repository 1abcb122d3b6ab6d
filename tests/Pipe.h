#pragma once

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

/// Opens a pipe whose ends no program started later inherits; false, errno set, when it cannot.
/// The tests start their programs from one thread, so nothing is started between the pipe and
/// the flags.
inline bool openCloseOnExecPipe(int (&ends)[2]) {
    if (::pipe(ends) != 0) {
        return false;
    }
    if (::fcntl(ends[0], F_SETFD, FD_CLOEXEC) == 0 && ::fcntl(ends[1], F_SETFD, FD_CLOEXEC) == 0) {
        return true;
    }
    const int error = errno;
    ::close(ends[0]);
    ::close(ends[1]);
    errno = error;
    return false;
}
