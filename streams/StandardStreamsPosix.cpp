#include "streams/StandardStreams.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace streams {

namespace {

bool isOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

} // namespace

// The lowest free number is the one a new descriptor gets, so the null device opened for a
// closed stream lands on that stream's number; in order from 0, none is skipped.
void keepStandardDescriptorsTaken() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (isOpen(fd)) {
            continue;
        }
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

} // namespace streams
