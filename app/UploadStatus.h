#pragma once

#include "firmware/FirmwareUpload.h"
#include "firmware/UploadPolicy.h"

#include <QCoreApplication>
#include <QString>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>

class QLabel;

namespace waits {
class Waits;
}

namespace app {

class StatusNews;

/// The status line below the progress bar during one upload: how far it is and how long it has
/// left, what the user must do in Rescue mode, and at the end how it ended and what to do next.
/// Every ending is told there and stays until the line is cleared for the next action.
class UploadStatus : public firmware::UploadObserver {
    Q_DECLARE_TR_FUNCTIONS(UploadStatus)
public:
    /// rescue: the upload runs in Rescue mode; fast: as a fast transfer. The waits' clock times
    /// the wake phase and the whole upload.
    UploadStatus(QLabel& line, StatusNews& news, waits::Waits& waits, bool rescue,
                 bool fast = false);

    void onEvent(const firmware::UploadEvent& event) override;

    /// The upload returned result: tells how it ended and what to do next (for a port error
    /// the error box tells the details). Returns what it told, for the memo too.
    QString ended(const firmware::UploadResult& result);
    /// error ended the upload, as a port's error does; the error box tells the details, and
    /// the line names the same cause.
    QString portFailed(const std::exception& error);

    /// What the device has been left with so far: what stopping now would leave it with.
    firmware::DeviceLeft leftSoFar() const { return left_; }
    /// Told each time leftSoFar() changes.
    std::function<void(firmware::DeviceLeft)> onLeftChanged;

    /// The question Close asks while an upload runs, for a device left so.
    static QString stopQuestion(firmware::DeviceLeft left);

private:
    void leftAtLeast(firmware::DeviceLeft left);
    /// The user stopped the upload; what to do next follows from what the device holds.
    QString stopped(firmware::NextStep next);
    void showProgress(const firmware::ProgressSnapshot& snapshot);
    void show(const QString& text);
    QString announce(const QString& text);
    /// How far the transfer came, for a failure's text.
    QString reachedText() const;

    QLabel& line_;
    StatusNews& news_;
    waits::Waits& waits_;
    const bool rescue_;
    const bool fast_;
    const std::uint32_t startTick_;
    firmware::DeviceLeft left_ = firmware::DeviceLeft::Untouched;
    firmware::SilenceWatch silence_;
    firmware::ProgressPace pace_{firmware::ProgressPace::Steps::IntervalOnly};
};

} // namespace app
