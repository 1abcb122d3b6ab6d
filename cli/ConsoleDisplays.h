#pragma once

#include "cli/Console.h"
#include "firmware/ProgressTracker.h"
#include "firmware/UploadEvents.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

using firmware::ProgressTracker;

/// What one device's upload came to, gathered from its events as they came.
struct UploadFacts {
    std::int32_t blocksAcknowledged = 0;
    std::optional<firmware::events::BlockRefused> refused;
    std::optional<firmware::events::ImageTooSmall> tooSmall;
};

/// What to check when the boot loader has stayed silent for a while: in Rescue mode the reset
/// switch, else the cable, the power and Rescue mode.
std::vector<std::string> silentBootLoaderAdvice(bool rescue);

/// One device's upload told on the console: its stages as lines, its live line, its progress;
/// in the JSON mode also as event records. Keeps the facts the outcome is made of.
class DeviceReport : public firmware::UploadObserver {
public:
    /// rescue: the upload runs in Rescue mode, which changes what a silent device asks for.
    DeviceReport(Console& console, std::size_t device, std::string deviceName, bool json,
                 bool rescue)
        : console_(console), device_(device), deviceName_(std::move(deviceName)), json_(json),
          rescue_(rescue) {}

    void onEvent(const firmware::UploadEvent& event) override;
    const UploadFacts& facts() const { return facts_; }

private:
    void keepFacts(const firmware::UploadEvent& event);
    void tell(const firmware::UploadEvent& event);
    void record(const firmware::UploadEvent& event);

    Console& console_;
    std::size_t device_;
    std::string deviceName_;
    bool json_;
    bool rescue_;
    UploadFacts facts_;
    ProgressTracker tracker_;
    std::int32_t lastPosition_ = -1;
};

} // namespace cli
