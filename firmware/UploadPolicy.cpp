#include "firmware/UploadPolicy.h"

#include "waits/Waits.h"

namespace firmware {

void ProgressPace::start(const events::TransferStarted& started) {
    tracker_.start(started.fileSize, started.blockCount);
    lastPosition_ = -1;
    latest_.reset();
    shownPercent_ = -1;
    shownAt_.reset();
}

std::optional<ProgressSnapshot> ProgressPace::paced(const events::DataByteSent& sent,
                                                    Clock::time_point now) {
    if (sent.position <= lastPosition_) {
        return std::nullopt;
    }
    lastPosition_ = sent.position;
    latest_ = tracker_.update(sent.position, sent.blockIndex, now);
    const int percent = percentOf(*latest_);
    const bool newStep = steps_ == Steps::EachPercent && percent != shownPercent_;
    if (!newStep && shownAt_ && now - *shownAt_ < kInterval) {
        return std::nullopt;
    }
    shownPercent_ = percent;
    shownAt_ = now;
    return latest_;
}

std::optional<NextStep> SilenceWatch::onEvent(const UploadEvent& event) {
    if (const auto* checked = std::get_if<events::ResetChecked>(&event)) {
        if (checked->lastAttempt && !checked->answered) {
            resetUnanswered_ = true;
        }
    } else if (std::holds_alternative<events::Announced>(event)) {
        wakeStartTick_ = waits_.TickCount();
    } else if (const auto* wake = std::get_if<events::WakeByteSent>(&event)) {
        if (told_ || !wake->received.empty() ||
            waits_.TickCount() - wakeStartTick_ < kSilentWakeMs) {
            return std::nullopt;
        }
        told_ = true;
        if (rescue_) {
            return NextStep::PressResetSwitch;
        }
        // Neither the firmware nor a boot loader answered: the likeliest cause is another port.
        return resetUnanswered_ ? NextStep::CheckPortFirst : NextStep::CheckConnection;
    }
    return std::nullopt;
}

NextStep nextAfterPortFailure(DeviceLeft left) {
    return left >= DeviceLeft::PartOfImage ? NextStep::ReconnectThenRescue : NextStep::None;
}

namespace {

NextStep nextAfterStop(DeviceLeft left) {
    switch (left) {
    case DeviceLeft::PartOfImage:
        return NextStep::RescueMode;
    case DeviceLeft::WholeImage:
        return NextStep::RescueIfNotStarting;
    case DeviceLeft::Untouched:
    case DeviceLeft::NoBlockSent:
        break;
    }
    return NextStep::None;
}

} // namespace

UploadVerdict verdictOf(const UploadResult& result, bool fast) {
    const DeviceLeft holds = result.left;
    switch (result.end) {
    case UploadEnd::Success:
        return {Ending::Updated, holds, NextStep::None};
    case UploadEnd::Failure:
        // A Doser model may need the full wait after a block even when it answered sooner.
        return {Ending::BlockRefused, holds,
                fast ? NextStep::RescueModeWithoutFast : NextStep::RescueMode};
    case UploadEnd::NoGo:
        if (result.tooSmall) {
            return {Ending::ImageTooSmall, holds, NextStep::None};
        }
        return {Ending::NoNak, holds, NextStep::CheckConnection};
    case UploadEnd::WakeTimedOut:
        // Neither the firmware nor a boot loader answered: the likeliest cause is another port.
        return {Ending::BootLoaderSilent, holds,
                result.resetAnswered == false ? NextStep::CheckPortFirst
                                              : NextStep::CheckConnection};
    case UploadEnd::PortFailed:
        return {Ending::PortFailed, holds, nextAfterPortFailure(holds)};
    case UploadEnd::Stopped:
        return {Ending::Stopped, holds, nextAfterStop(holds)};
    case UploadEnd::NothingLoaded:
        break;
    }
    return {Ending::NothingLoaded, holds, NextStep::None};
}

} // namespace firmware
