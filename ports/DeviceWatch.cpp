// What every system's watch shares: the wake-up (the system floor's), the settling of a burst
// of notices, the wait for ports to come, and the thread that follows a watch for an event loop.
#include "ports/DeviceWatch.h"

#include <algorithm>

namespace ports {

void DeviceWatch::wake() {
    wake_.raise();
}

bool DeviceWatch::wait(const waits::StopSignal& stop) {
    const Awoken awoken =
        awaitNotice({stop.waitable(), wake_.waitable()}, polls() ? kLookAgainMs : -1);
    // A wake seen is spent: its owner looks at the devices after this wait, so a wake raised
    // meanwhile is answered by that look too.
    if (wake_.raised()) {
        wake_.clear();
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

namespace {

/// The ports of now that were not listed before, each device once.
std::vector<PortInfo> portsAdded(const std::vector<PortInfo>& before,
                                 const std::vector<PortInfo>& now) {
    std::vector<PortInfo> added;
    const auto hasNode = [](const std::vector<PortInfo>& ports, const std::string& node) {
        return std::any_of(ports.begin(), ports.end(),
                           [&](const PortInfo& port) { return port.node == node; });
    };
    for (const PortInfo& port : now) {
        if (!hasNode(before, port.node) && !hasNode(added, port.node)) {
            added.push_back(port);
        }
    }
    return added;
}

} // namespace

std::vector<PortInfo> portsToCome(DeviceWatch& watch, const waits::StopSignal& stop,
                                  const std::function<std::vector<PortInfo>()>& listPresent) {
    std::vector<PortInfo> before = listPresent();
    while (!stop.raised()) {
        if (!watch.wait(stop)) {
            continue;
        }
        std::vector<PortInfo> now = listPresent();
        if (std::vector<PortInfo> added = portsAdded(before, now); !added.empty()) {
            return added;
        }
        before = std::move(now);
    }
    return {};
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
