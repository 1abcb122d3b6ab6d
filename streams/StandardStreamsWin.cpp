#include "streams/StandardStreams.h"

#include <fcntl.h>
#include <io.h>

namespace streams {

// A program without a console, or started with a stream closed, has no handle behind that
// descriptor of the C runtime; the null device stands in for it, on the same number.
void keepStandardDescriptorsTaken() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::_get_osfhandle(fd) >= 0) {
            continue;
        }
        const int opened = ::_open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::_dup2(opened, fd);
            ::_close(opened);
        }
    }
}

} // namespace streams
