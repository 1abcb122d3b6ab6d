#include "app/UploadStatus.h"

#include "app/Accessibility.h"
#include "firmware/StageTexts.h"
#include "hints/Hints.h"
#include "waits/Waits.h"

#include <QLabel>
#include <algorithm>

namespace app {

namespace events = firmware::events;

namespace {

// The label is redrawn between wire steps: often enough to follow, never once a byte.
constexpr auto kRefreshInterval = std::chrono::milliseconds(100);

} // namespace

UploadStatus::UploadStatus(QLabel& line, StatusNews& news, waits::Waits& waits, bool rescue,
                           bool fast)
    : line_(line), news_(news), waits_(waits), rescue_(rescue), fast_(fast),
      startTick_(waits.TickCount()) {}

void UploadStatus::onEvent(const firmware::UploadEvent& event) {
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
                wakeStartTick_ = waits_.TickCount();
                if (rescue_) {
                    announce(tr("Press the Doser's reset switch now."));
                }
            },
            [this](const events::WakeByteSent& e) {
                leftAtLeast(firmware::DeviceLeft::NoBlockSent);
                if (silenceHinted_ || !e.received.empty() ||
                    waits_.TickCount() - wakeStartTick_ < kSilentWakeMs) {
                    return;
                }
                silenceHinted_ = true;
                announce(rescue_ ? tr("Press the Doser's reset switch now.") + u'\n' +
                                       tr("No answer for 30 s: check the cable, that the Doser "
                                          "is connected and that it has power.")
                                 : tr("No answer for 30 s: check the cable, that the Doser is "
                                      "connected and that it has power, or use Rescue mode."));
            },
            [this](const events::TransferStarted& e) {
                transferStarted_ = true;
                leftAtLeast(firmware::DeviceLeft::PartOfImage);
                tracker_.start(e.fileSize, e.blockCount);
                lastPosition_ = -1;
                showProgress({0, e.fileSize, std::nullopt});
            },
            [this](const events::DataByteSent& e) {
                if (e.position <= lastPosition_) {
                    return;
                }
                lastPosition_ = e.position;
                const auto now = firmware::ProgressTracker::Clock::now();
                last_ = tracker_.update(e.position, e.blockIndex, now);
                if (now - lastShown_ >= kRefreshInterval) {
                    lastShown_ = now;
                    showProgress(*last_);
                }
            },
            [this](const events::BlockAcknowledged&) {
                if (last_) {
                    showProgress(*last_);
                }
            },
            [this](const events::EotSent&) { leftAtLeast(firmware::DeviceLeft::WholeImage); },
            [](const auto&) {},
        },
        event);
}

void UploadStatus::leftAtLeast(firmware::DeviceLeft left) {
    if (left <= left_) {
        return;
    }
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
    show(tr("%1 · %2 left")
             .arg(counts, QString::fromStdString(firmware::clockText(*snapshot.timeLeft))));
}

QString UploadStatus::ended(const firmware::UploadResult& result) {
    using firmware::UploadEnd;
    switch (result.end) {
    case UploadEnd::Success: {
        const std::chrono::milliseconds elapsed(waits_.TickCount() - startTick_);
        return announce(
            tr("Firmware updated in %1").arg(QString::fromStdString(firmware::clockText(elapsed))));
    }
    case UploadEnd::Failure:
        // A Doser model may need the full wait after a block even when it answered sooner.
        return announce(
            (fast_ ? tr("Upload failed: the Doser refused block %1 (%2). It holds part of the "
                        "image: use Rescue mode (check it, press Update, then the reset switch) "
                        "without Fast transfer (on the Settings tab).")
                   : tr("Upload failed: the Doser refused block %1 (%2). It holds part of the "
                        "image: use Rescue mode (check it, press Update, then the reset switch)."))
                .arg(result.refused ? result.refused->blockIndex : 0)
                .arg(reachedText()));
    case UploadEnd::NoGo:
    case UploadEnd::WakeTimedOut:
        return announce(
            tr("Upload failed: the boot loader did not answer; nothing was written. Check "
               "the cable and the power, then press Update again or use Rescue mode."));
    case UploadEnd::PortFailed:
        return portFailed(*result.portError);
    case UploadEnd::Stopped:
        return stopped(result.left);
    case UploadEnd::NothingLoaded:
        break;
    }
    line_.clear();
    return {};
}

// The cause is the error box's own, in a few words: the line and the box never disagree.
QString UploadStatus::portFailed(const std::exception& error) {
    const QString cause = QString::fromStdString(hints::causeSummary(error));
    if (transferStarted_) {
        return announce(tr("Upload failed after %1: %2. Reconnect the Doser, then use Rescue mode "
                           "(check it, press Update, then the reset switch).")
                            .arg(reachedText(), cause));
    }
    return announce(
        tr("Upload failed: %1. No block was sent: the Doser's firmware is unchanged.").arg(cause));
}

QString UploadStatus::stopped(firmware::DeviceLeft left) {
    switch (left) {
    case firmware::DeviceLeft::WholeImage:
        return announce(tr("Upload stopped while the Doser was saving the image. If it does not "
                           "start, use Rescue mode."));
    case firmware::DeviceLeft::PartOfImage:
        return announce(tr("Stopped after %1: the Doser holds part of the image; use Rescue mode")
                            .arg(reachedText()));
    case firmware::DeviceLeft::Untouched:
    case firmware::DeviceLeft::NoBlockSent:
        break;
    }
    return announce(tr("Stopped before anything was written"));
}

QString UploadStatus::reachedText() const {
    const std::int64_t sent = last_ ? last_->bytesSent : 0;
    const std::int64_t total = last_ ? last_->totalBytes : 0;
    return tr("%1 of %2 bytes").arg(sent).arg(total);
}

void UploadStatus::show(const QString& text) {
    line_.setText(text);
}

// Prompts and endings are heard by assistive technology; the running counts only shown.
QString UploadStatus::announce(const QString& text) {
    show(text);
    news_.announce(text);
    return text;
}

} // namespace app
