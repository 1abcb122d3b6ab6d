#include "cli/ConsoleDisplays.h"

#include "cli/JsonRecords.h"
#include "firmware/StageTexts.h"
#include "serial/LineSettings.h"

#include <algorithm>

namespace cli {

namespace events = firmware::events;

namespace {

// Wake bytes go out 100 ms apart: the 100th ends ten seconds without an answer, longer than any
// boot loader takes to wake after a reset, so a person is told what to check, once.
constexpr int kSilentWakeBytes = 100;

} // namespace

std::vector<std::string> silentBootLoaderAdvice(bool rescue, bool resetUnanswered) {
    if (rescue) {
        return {"The boot loader has not answered for 10 s: press the reset switch on the Doser "
                "now."};
    }
    if (resetUnanswered) {
        return {"The boot loader has not answered for 10 s, nor the firmware the reset request. "
                "Check that this is the Doser's port (zelmflash-cli ports lists them), the "
                "cable, that the Doser has power, and whether it needs Rescue mode: run again "
                "with --rescue and press its reset switch."};
    }
    return {"The boot loader has not answered for 10 s. Check the cable, that the Doser has "
            "power, and whether it needs Rescue mode: run again with --rescue and press its "
            "reset switch."};
}

std::string resetUnansweredWarning() {
    return "warning: " + firmware::resetUnansweredText();
}

void ProgressFilter::start() {
    shownPercent_ = -1;
    shownAt_ = {};
}

bool ProgressFilter::worthShowing(const ProgressSnapshot& progress, Clock::time_point now) {
    const int percent = percentOf(progress);
    if (percent == shownPercent_ && now - shownAt_ < kRedrawInterval) {
        return false;
    }
    shownPercent_ = percent;
    shownAt_ = now;
    return true;
}

void DeviceReport::onEvent(const firmware::UploadEvent& event) {
    tell(event);
    if (json_) {
        record(event);
    }
}

void DeviceReport::tell(const firmware::UploadEvent& event) {
    std::visit(
        firmware::Overloaded{
            [this](const events::PortCycled& e) {
                if (!e.lineSet) {
                    console_.narrate(device_, serial::lineNotSetText());
                }
            },
            [this](const events::ResetRequested& e) {
                if (e.attempt == 1) {
                    console_.narrate(device_, firmware::resetRequestText(e.device));
                }
                console_.showActivity(device_, "reset request " + std::to_string(e.attempt));
            },
            [this](const events::ResetChecked& e) {
                if (e.lastAttempt && !e.answered) {
                    resetUnanswered_ = true;
                    console_.narrate(device_, resetUnansweredWarning());
                }
            },
            [this](const events::Announced& e) {
                for (const std::string& line : firmware::announcementLines(e.fileName)) {
                    console_.narrate(device_, line);
                }
                console_.showActivity(device_, "waking the boot loader");
            },
            [this](const events::WakeByteSent& e) {
                console_.showActivity(
                    device_, "waking the boot loader: " + std::to_string(e.count) + " wake bytes");
                if (e.count == kSilentWakeBytes && e.received.empty()) {
                    for (const std::string& line :
                         silentBootLoaderAdvice(rescue_, resetUnanswered_)) {
                        console_.narrate(device_, line);
                    }
                }
            },
            [this](const events::NakPolled& e) {
                console_.showActivity(device_, "waiting for NAK: poll " + std::to_string(e.poll));
            },
            [this](const events::NakWaitEnded&) {
                console_.narrate(device_, firmware::nakWaitEndText());
            },
            [this](const events::TransferStarted& e) {
                tracker_.start(e.fileSize, e.blockCount);
                filter_.start();
                lastPosition_ = -1;
            },
            [this](const events::DataByteSent& e) { showProgress(e); },
            [this](const events::EotSent&) { console_.narrate(device_, firmware::savingText()); },
            [this](const events::Finished&) { console_.narrate(device_, firmware::updatedText()); },
            [](const auto&) {},
        },
        event);
}

void DeviceReport::showProgress(const events::DataByteSent& sent) {
    if (sent.position <= lastPosition_ || !console_.showsProgress()) {
        return;
    }
    lastPosition_ = sent.position;
    const ProgressTracker::Clock::time_point now = ProgressTracker::Clock::now();
    const ProgressSnapshot progress = tracker_.update(sent.position, sent.blockIndex, now);
    if (filter_.worthShowing(progress, now)) {
        console_.showProgress(device_, progress);
    }
}

void DeviceReport::record(const firmware::UploadEvent& event) {
    const std::optional<Json> fields = eventRecord(event);
    if (!fields) {
        return;
    }
    Json line{{"type", "event"},
              {"device", deviceName_},
              {"time", isoTime(std::chrono::system_clock::now())}};
    line.update(*fields);
    console_.emitRecord(jsonLine(line));
}

} // namespace cli
