/*
 * Turns the events of an upload into the text of one status line and passes prompts and endings on
 * to assistive technology as well. Each event raises a record of how far the device has been
 * changed, feeds the pace object that decides when the counts are redrawn, and then goes to the
 * silence watcher, which may ask for a hint. The closing text is chosen from the upload's result,
 * but its byte counts and the advice after a port failure come from what the events left behind,
 * so the events have to arrive before the end is reported.
 */
#include "app/UploadStatus.h"

#include "app/Accessibility.h"
#include "firmware/StageTexts.h"
#include "hints/Hints.h"
#include "waits/Waits.h"

#include <QLabel>
#include <algorithm>

namespace app {

namespace events = firmware::events;

// The start tick is taken here, so the time reported at the end also covers the reset and the wait
// for the boot loader. The label is kept by reference and must outlive this object.
UploadStatus::UploadStatus(QLabel& line, StatusNews& news, waits::Waits& waits, bool rescue,
                           bool fast)
    : line_(line), news_(news), waits_(waits), rescue_(rescue), fast_(fast),
      startTick_(waits.TickCount()), silence_(waits, rescue) {}

void UploadStatus::onEvent(const firmware::UploadEvent& event) {
    // The generic handler at the end takes each event type without a handler of its own, so a new
    // type compiles and is passed over silently.
    std::visit(
        firmware::Overloaded{
            [this](const events::ResetRequested&) {
                leftAtLeast(firmware::DeviceLeft::NoBlockSent);
            },
            // Another device may sit on this port: the user hears it before the wake bytes go
            // on and on.
            [this](const events::ResetChecked& e) {
                if (e.lastAttempt && !e.answered) {
                    announce(QString::fromStdString(firmware::resetUnansweredText()));
                }
            },
            [this](const events::Announced&) {
                if (rescue_) {
                    announce(tr("Press the Doser's reset switch now."));
                }
            },
            [this](const events::WakeByteSent&) { leftAtLeast(firmware::DeviceLeft::NoBlockSent); },
            [this](const events::TransferStarted& e) {
                // Raised before the first data byte is counted: from here on a stop or a port
                // failure is treated as leaving part of an image.
                leftAtLeast(firmware::DeviceLeft::PartOfImage);
                pace_.start(e);
                showProgress({0, e.fileSize, std::nullopt});
            },
            [this](const events::DataByteSent& e) {
                if (const auto snapshot = pace_.paced(e, firmware::ProgressPace::Clock::now())) {
                    showProgress(*snapshot);
                }
            },
            [this](const events::BlockAcknowledged&) {
                // Shows the latest snapshot whatever the pacing held back, so the line catches up
                // at the end of each block.
                if (pace_.latest()) {
                    showProgress(*pace_.latest());
                }
            },
            [this](const events::EotSent&) { leftAtLeast(firmware::DeviceLeft::WholeImage); },
            [](const auto&) {},
        },
        event);
    // The window names no other port: the cable and the power cover an unanswered reset too.
    if (const std::optional<firmware::NextStep> check = silence_.onEvent(event)) {
        // This runs after the handlers above, so a hint replaces what they wrote for the same
        // event. The rescue hint repeats the switch prompt because setting the line's text drops
        // the old one.
        const bool rescue = *check == firmware::NextStep::PressResetSwitch;
        announce(rescue ? tr("Press the Doser's reset switch now.") + u'\n' +
                              tr("No answer for 30 s: check the cable, that the Doser is "
                                 "connected and that it has power.")
                        : tr("No answer for 30 s: check the cable, that the Doser is "
                             "connected and that it has power, or use Rescue mode."));
    }
}

void UploadStatus::leftAtLeast(firmware::DeviceLeft left) {
    // Needs the enumerators declared in order of progress. The record only rises: a wake byte
    // reported after the transfer has started leaves PartOfImage in place.
    if (left <= left_) {
        return;
    }
    // Stored before the callback runs, so a callback that reads the record back finds the new
    // value.
    left_ = left;
    if (onLeftChanged) {
        onLeftChanged(left_);
    }
}

QString UploadStatus::stopQuestion(firmware::DeviceLeft left) {
    switch (left) {
    case firmware::DeviceLeft::PartOfImage:
        return tr("An upload is running. Stop it? The Doser will then need Rescue mode.");
    case firmware::DeviceLeft::WholeImage:
        return tr("An upload is running. Stop it? The Doser has the whole image and is saving "
                  "it; if it does not start afterwards, use Rescue mode.");
    case firmware::DeviceLeft::Untouched:
    case firmware::DeviceLeft::NoBlockSent:
        break;
    }
    return tr("An upload is running. Stop it? Nothing has been written yet: the Doser keeps its "
              "firmware.");
}

void UploadStatus::showProgress(const firmware::ProgressSnapshot& snapshot) {
    const QString counts = tr("%1 % · %2 of %3 bytes")
                               .arg(firmware::percentOf(snapshot))
                               .arg(snapshot.bytesSent)
                               .arg(snapshot.totalBytes);
    if (!snapshot.timeLeft) {
        show(counts);
        return;
    }
    // Both places are filled in one pass, so the percent sign inside counts is not searched for
    // place markers.
    show(tr("%1 · %2 left")
             .arg(counts, QString::fromStdString(firmware::clockText(*snapshot.timeLeft))));
}

QString UploadStatus::ended(const firmware::UploadResult& result) {
    using firmware::Ending;
    const firmware::UploadVerdict verdict = firmware::verdictOf(result, fast_);
    switch (verdict.happened) {
    case Ending::Updated: {
        // Ticks count milliseconds: a start at 1000 and an end at 66000 give 65000 ms, or 65
        // seconds.
        const std::chrono::milliseconds elapsed(waits_.TickCount() - startTick_);
        return announce(
            tr("Firmware updated in %1").arg(QString::fromStdString(firmware::clockText(elapsed))));
    }
    case Ending::BlockRefused:
        return announce(
            (verdict.next == firmware::NextStep::RescueModeWithoutFast
                 ? tr("Upload failed: the Doser refused block %1 (%2). It holds part of the "
                      "image: use Rescue mode (check it, press Update, then the reset switch) "
                      "without Fast transfer (on the Settings tab).")
                 : tr("Upload failed: the Doser refused block %1 (%2). It holds part of the "
                      "image: use Rescue mode (check it, press Update, then the reset switch)."))
                .arg(result.refused ? result.refused->blockIndex : 0)
                .arg(reachedText()));
    case Ending::ImageTooSmall:
    case Ending::NoNak:
    case Ending::BootLoaderSilent:
        return announce(
            tr("Upload failed: the boot loader did not answer; nothing was written. Check "
               "the cable and the power, then press Update again or use Rescue mode."));
    case Ending::PortFailed:
        // A PortFailed verdict must come with portError set, since it is dereferenced here.
        return portFailed(*result.portError);
    case Ending::Stopped:
        return stopped(verdict.next);
    case Ending::NothingLoaded:
        break;
    }
    // With nothing loaded there is no ending to tell: the line is emptied, nothing is announced
    // and the caller gets an empty text.
    line_.clear();
    return {};
}

// The cause is the error box's own, in a few words: the line and the box never disagree.
QString UploadStatus::portFailed(const std::exception& error) {
    const QString cause = QString::fromStdString(hints::causeSummary(error));
    // The advice depends on the record kept from the events, not on the result.
    if (firmware::nextAfterPortFailure(left_) == firmware::NextStep::ReconnectThenRescue) {
        return announce(tr("Upload failed after %1: %2. Reconnect the Doser, then use Rescue mode "
                           "(check it, press Update, then the reset switch).")
                            .arg(reachedText(), cause));
    }
    return announce(
        tr("Upload failed: %1. No block was sent: the Doser's firmware is unchanged.").arg(cause));
}

QString UploadStatus::stopped(firmware::NextStep next) {
    switch (next) {
    case firmware::NextStep::RescueIfNotStarting:
        return announce(tr("Upload stopped while the Doser was saving the image. If it does not "
                           "start, use Rescue mode."));
    case firmware::NextStep::RescueMode:
        return announce(tr("Stopped after %1: the Doser holds part of the image; use Rescue mode")
                            .arg(reachedText()));
    // Any other step means that no block had been sent.
    default:
        break;
    }
    return announce(tr("Stopped before anything was written"));
}

// Before the first snapshot this gives "0 of 0 bytes".
QString UploadStatus::reachedText() const {
    const std::optional<firmware::ProgressSnapshot>& last = pace_.latest();
    const std::int64_t sent = last ? last->bytesSent : 0;
    const std::int64_t total = last ? last->totalBytes : 0;
    return tr("%1 of %2 bytes").arg(sent).arg(total);
}

void UploadStatus::show(const QString& text) {
    line_.setText(text);
}

// Prompts and endings are heard by assistive technology; the running counts only shown.
QString UploadStatus::announce(const QString& text) {
    // Returns the text so that an ending can be handed on to the caller exactly as it was shown.
    show(text);
    news_.announce(text);
    return text;
}

} // namespace app
