// Linux and macOS: the port list's own watch (udev, or inotify on the folder), woken through a
// pipe.
#include "cli/DeviceWatch.h"

#include "ports/PortWatch.h"
#include "waits/StopSignal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace cli {

namespace {

// A device's notices come in a burst, and its by-id links a moment after its node.
constexpr int kSettleMs = 250;
constexpr int kLookAgainMs = 1000;

} // namespace

struct DeviceWatch::Parts {
    std::vector<std::unique_ptr<ports::PortWatch>> watches;
    /// Some folder gives no notice: every wait ends after a second.
    bool polling = false;
    int wakeRead = -1;
    int wakeWrite = -1;

    /// Reads every pending notice; true when any came.
    bool drainWatches(const std::vector<pollfd>& fds) {
        bool changed = false;
        for (std::size_t i = 0; i < watches.size(); ++i) {
            if ((fds[i].revents & POLLIN) != 0) {
                changed = watches[i]->drain() || changed;
            }
        }
        return changed;
    }
};

DeviceWatch::DeviceWatch(const std::vector<std::string>& folders)
    : parts_(std::make_unique<Parts>()) {
    for (const std::string& folder : folders) {
        if (auto watch = ports::watchSerialDevices(folder)) {
            parts_->watches.push_back(std::move(watch));
        } else {
            parts_->polling = true;
        }
    }
    int ends[2];
    if (::pipe(ends) == 0) {
        for (const int end : ends) {
            ::fcntl(end, F_SETFD, FD_CLOEXEC);
            ::fcntl(end, F_SETFL, O_NONBLOCK); // a full pipe already holds a wake-up
        }
        parts_->wakeRead = ends[0];
        parts_->wakeWrite = ends[1];
    } else {
        parts_->polling = true; // without the pipe a finished upload is seen within a second
    }
}

DeviceWatch::~DeviceWatch() {
    for (const int fd : {parts_->wakeRead, parts_->wakeWrite}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void DeviceWatch::wake() {
    if (parts_->wakeWrite >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(parts_->wakeWrite, &byte, 1); // full: pending
    }
}

void DeviceWatch::wait(const waits::StopSignal& stop) {
    std::vector<pollfd> fds;
    for (const auto& watch : parts_->watches) {
        fds.push_back({watch->fd(), POLLIN, 0});
    }
    fds.push_back({parts_->wakeRead, POLLIN, 0});
    fds.push_back({static_cast<int>(stop.waitable()), POLLIN, 0});
    const int timeoutMs = parts_->polling ? kLookAgainMs : -1;
    if (::poll(fds.data(), fds.size(), timeoutMs) <= 0 || stop.raised()) {
        return;
    }
    if ((fds[parts_->watches.size()].revents & POLLIN) != 0) {
        char bytes[64];
        while (::read(parts_->wakeRead, bytes, sizeof bytes) > 0) {
        }
    }
    if (!parts_->drainWatches(fds)) {
        return;
    }
    // The settling listens to the watches and the stop alone; a wake waits for its end.
    fds.erase(fds.end() - 2);
    while (!stop.raised() && ::poll(fds.data(), fds.size(), kSettleMs) > 0) {
        parts_->drainWatches(fds);
    }
}

} // namespace cli
