#pragma once

#include "cli/Console.h"
#include "firmware/ProgressTracker.h"
#include "firmware/UploadEvents.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

using firmware::ProgressTracker;

/// Picks the progress worth the console's lock, so that a device's thread takes it a few times a
/// block rather than at every data byte while many devices share it: each step of the whole
/// percent (a 10 % line then counts from the very byte that reached it, as before), and else
/// once a redraw interval, which keeps the redrawn count and time left as fresh as a redraw
/// shows them.
class ProgressFilter {
public:
    using Clock = std::chrono::steady_clock;

    /// Starts over for a new transfer.
    void start();
    bool worthShowing(const ProgressSnapshot& progress, Clock::time_point now);

private:
    int shownPercent_ = -1;
    Clock::time_point shownAt_{};
};

/// What to check when the boot loader has stayed silent for a while: in Rescue mode the reset
/// switch, else the cable, the power and Rescue mode, and first the port when nothing answered
/// the reset request either.
std::vector<std::string> silentBootLoaderAdvice(bool rescue, bool resetUnanswered = false);

/// The warning line when nothing answered the reset request.
std::string resetUnansweredWarning();

/// One device's upload told on the console: its stages as lines, its live line, its progress;
/// in the JSON mode also as event records.
class DeviceReport : public firmware::UploadObserver {
public:
    /// rescue: the upload runs in Rescue mode, which changes what a silent device asks for.
    DeviceReport(Console& console, std::size_t device, std::string deviceName, bool json,
                 bool rescue)
        : console_(console), device_(device), deviceName_(std::move(deviceName)), json_(json),
          rescue_(rescue) {}

    void onEvent(const firmware::UploadEvent& event) override;

private:
    void tell(const firmware::UploadEvent& event);
    void showProgress(const firmware::events::DataByteSent& sent);
    void record(const firmware::UploadEvent& event);

    Console& console_;
    std::size_t device_;
    std::string deviceName_;
    bool json_;
    bool rescue_;
    bool resetUnanswered_ = false;
    ProgressTracker tracker_;
    ProgressFilter filter_;
    std::int32_t lastPosition_ = -1;
};

} // namespace cli
