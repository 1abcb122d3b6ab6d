#pragma once

#include "firmware/FirmwareUpload.h"
#include "firmware/ProgressTracker.h"
#include "firmware/UploadEvents.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace waits {
class Waits;
}

namespace firmware {

// How every front end follows an upload and judges its end; each only puts the outcome into its
// own words.

/// Which of the progress an upload reports is worth showing: a front end is called between the
/// steps on the wire, so it redraws a few times a block rather than at every data byte.
class ProgressPace {
public:
    using Clock = ProgressTracker::Clock;

    /// A shown count is redrawn this often at most: often enough to follow, never once a byte.
    static constexpr std::chrono::milliseconds kInterval{100};

    /// What is shown at once, besides the count once an interval.
    enum class Steps {
        IntervalOnly, ///< nothing more
        EachPercent,  ///< each step of the whole percent, from the very byte that reached it
    };

    explicit ProgressPace(Steps steps) : steps_(steps) {}

    /// Starts over for the transfer that started.
    void start(const events::TransferStarted& started);
    /// The progress to show now that this data byte is out, or nothing: neither a byte at or
    /// behind one counted already nor one within the interval (see Steps) is worth a redraw.
    std::optional<ProgressSnapshot> paced(const events::DataByteSent& sent, Clock::time_point now);
    /// The progress counted last, shown or not; empty before the first data byte.
    const std::optional<ProgressSnapshot>& latest() const { return latest_; }

private:
    const Steps steps_;
    ProgressTracker tracker_;
    std::int32_t lastPosition_ = -1;
    std::optional<ProgressSnapshot> latest_;
    int shownPercent_ = -1;
    std::optional<Clock::time_point> shownAt_;
};

/// What the person at the Doser should do next.
enum class NextStep {
    None,                  ///< nothing: it went well, or nothing was changed
    PressResetSwitch,      ///< Rescue mode waits for the Doser's reset switch
    CheckConnection,       ///< the cable and the power; else Rescue mode
    CheckPortFirst,        ///< as CheckConnection, after checking that this is the Doser's port
    RescueMode,            ///< the Doser holds part of an image and needs Rescue mode
    RescueModeWithoutFast, ///< Rescue mode, without the fast transfer this time
    ReconnectThenRescue,   ///< the port failed during the transfer: reconnect, then Rescue mode
    RescueIfNotStarting,   ///< it has the whole image: Rescue mode only if it does not start
};

/// Follows the wake phase and says once what to check when the boot loader stays silent: at the
/// first wake byte that finds it silent kSilentWakeMs after the wake phase began, on the waits'
/// clock.
class SilenceWatch {
public:
    /// Longer than any boot loader takes to wake after a reset.
    static constexpr std::uint32_t kSilentWakeMs = 30'000;

    /// rescue: the upload runs in Rescue mode, where the reset switch wakes the boot loader.
    SilenceWatch(waits::Waits& waits, bool rescue) : waits_(waits), rescue_(rescue) {}

    /// What to check, once, at the event where the silence has lasted long enough.
    std::optional<NextStep> onEvent(const UploadEvent& event);

private:
    waits::Waits& waits_;
    const bool rescue_;
    std::uint32_t wakeStartTick_ = 0;
    bool resetUnanswered_ = false;
    bool told_ = false;
};

/// What happened at an upload's end.
enum class Ending {
    Updated,          ///< every block acknowledged: the Doser saves the new firmware
    BlockRefused,     ///< the Doser did not acknowledge a block
    ImageTooSmall,    ///< the image is smaller than any ever sent: no block went out
    NoNak,            ///< the boot loader sent no NAK (Rescue mode off): no block went out
    BootLoaderSilent, ///< the boot loader did not answer within the wake timeout
    PortFailed,       ///< the port failed (UploadResult::portError)
    Stopped,          ///< the user stopped it
    NothingLoaded,    ///< no image: nothing was done
};

/// How an upload ended: what happened, what the Doser holds now, what to do next.
struct UploadVerdict {
    Ending happened = Ending::NothingLoaded;
    DeviceLeft holds = DeviceLeft::Untouched;
    NextStep next = NextStep::None;
};

/// The verdict on result; fast: the upload ran as a fast transfer.
UploadVerdict verdictOf(const UploadResult& result, bool fast);

/// What to do after the port failed while the device was left so.
NextStep nextAfterPortFailure(DeviceLeft left);

} // namespace firmware
