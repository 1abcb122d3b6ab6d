#pragma once

#include "cli/Console.h"
#include "firmware/UploadPolicy.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

/// What to check when the boot loader has stayed silent for a while, in words: in Rescue mode
/// the reset switch, else the cable, the power and Rescue mode, and first the port when nothing
/// answered the reset request either.
std::vector<std::string> silentBootLoaderAdvice(firmware::NextStep check);

/// The warning line when nothing answered the reset request.
std::string resetUnansweredWarning();

/// One device's upload told on the console: its stages as lines, its live line, its progress;
/// in the JSON mode also as event records.
class DeviceReport : public firmware::UploadObserver {
public:
    /// rescue: the upload runs in Rescue mode, which changes what a silent device asks for;
    /// waits: the upload's, whose clock times the boot loader's silence.
    DeviceReport(Console& console, std::size_t device, std::string deviceName, bool json,
                 bool rescue, waits::Waits& waits)
        : console_(console), device_(device), deviceName_(std::move(deviceName)), json_(json),
          silence_(waits, rescue) {}

    void onEvent(const firmware::UploadEvent& event) override;

private:
    void tell(const firmware::UploadEvent& event);
    void showProgress(const firmware::events::DataByteSent& sent);
    void record(const firmware::UploadEvent& event);

    Console& console_;
    std::size_t device_;
    std::string deviceName_;
    bool json_;
    firmware::SilenceWatch silence_;
    // Each step of the whole percent: a 10 % line then counts from the very byte that reached it.
    firmware::ProgressPace pace_{firmware::ProgressPace::Steps::EachPercent};
};

} // namespace cli
