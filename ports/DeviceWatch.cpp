// What every system's watch shares: the wake-up, the settling of a burst of notices, and the
// thread that follows a watch for an event loop.
#include "ports/DeviceWatch.h"

namespace ports {

std::shared_ptr<waits::StopSignal> DeviceWatch::currentWake() {
    const std::lock_guard lock(wakeMutex_);
    return wake_;
}

void DeviceWatch::renewWake(const std::shared_ptr<waits::StopSignal>& seen) {
    const std::lock_guard lock(wakeMutex_);
    if (wake_ == seen) {
        wake_ = std::make_shared<waits::StopSignal>();
    }
}

void DeviceWatch::wake() {
    currentWake()->raise();
}

bool DeviceWatch::wait(const waits::StopSignal& stop) {
    const std::shared_ptr<waits::StopSignal> wake = currentWake();
    const Awoken awoken =
        awaitNotice({stop.waitable(), wake->waitable()}, polls() ? kLookAgainMs : -1);
    if (wake->raised()) {
        renewWake(wake);
    }
    if (stop.raised() || awoken == Awoken::Ended) {
        return false;
    }
    // The settling listens to the notices and the stop alone.
    while (awoken == Awoken::Notice &&
           awaitNotice({stop.waitable()}, kSettleMs) == Awoken::Notice) {
    }
    return !stop.raised();
}

DeviceFollower::DeviceFollower(const std::vector<std::string>& folders,
                               std::function<void()> changed)
    : watch_(folders), thread_([this, changed = std::move(changed)] {
          while (!stop_.raised()) {
              if (watch_.wait(stop_)) {
                  changed();
              }
          }
      }) {}

DeviceFollower::~DeviceFollower() {
    stop_.raise();
    thread_.join();
}

} // namespace ports
