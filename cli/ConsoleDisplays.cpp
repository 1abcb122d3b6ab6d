#include "cli/ConsoleDisplays.h"

#include "cli/JsonRecords.h"
#include "firmware/StageTexts.h"
#include "serial/LineSettings.h"

#include <algorithm>

namespace cli {

namespace events = firmware::events;

// A count is worth a redraw as often as the live lines are redrawn.
static_assert(firmware::ProgressPace::kInterval == kRedrawInterval);
// The advice below says how long the boot loader has been silent.
static_assert(firmware::SilenceWatch::kSilentWakeMs == 30'000);

std::vector<std::string> silentBootLoaderAdvice(firmware::NextStep check) {
    if (check == firmware::NextStep::PressResetSwitch) {
        return {"The boot loader has not answered for 30 s: press the reset switch on the Doser "
                "now."};
    }
    if (check == firmware::NextStep::CheckPortFirst) {
        return {"The boot loader has not answered for 30 s, nor the firmware the reset request. "
                "Check that this is the Doser's port (zelmflash-cli ports lists them), the "
                "cable, that the Doser has power, and whether it needs Rescue mode: run again "
                "with --rescue and press its reset switch."};
    }
    return {"The boot loader has not answered for 30 s. Check the cable, that the Doser has "
            "power, and whether it needs Rescue mode: run again with --rescue and press its "
            "reset switch."};
}

std::string resetUnansweredWarning() {
    return "warning: " + firmware::resetUnansweredText();
}

void DeviceReport::onEvent(const firmware::UploadEvent& event) {
    tell(event);
    if (const std::optional<firmware::NextStep> check = silence_.onEvent(event)) {
        for (const std::string& line : silentBootLoaderAdvice(*check)) {
            console_.narrate(device_, line);
        }
    }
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
            },
            [this](const events::NakPolled& e) {
                console_.showActivity(device_, "waiting for NAK: poll " + std::to_string(e.poll));
            },
            [this](const events::NakWaitEnded&) {
                console_.narrate(device_, firmware::nakWaitEndText());
            },
            [this](const events::TransferStarted& e) { pace_.start(e); },
            [this](const events::DataByteSent& e) { showProgress(e); },
            [this](const events::EotSent&) { console_.narrate(device_, firmware::savingText()); },
            [this](const events::Finished&) { console_.narrate(device_, firmware::updatedText()); },
            [](const auto&) {},
        },
        event);
}

void DeviceReport::showProgress(const events::DataByteSent& sent) {
    if (!console_.showsProgress()) {
        return;
    }
    if (const auto progress = pace_.paced(sent, firmware::ProgressPace::Clock::now())) {
        console_.showProgress(device_, *progress);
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
    // Merged last, so a field of the event with the same key would replace the one set above.
    line.update(*fields);
    console_.emitRecord(jsonLine(line));
}

} // namespace cli
