#pragma once

// What the command line prints of a run, built in one place: the image's lines and the summary
// of several devices for people, and for programs the result records of an upload and of a
// calibration, which open and close with the same fields.

#include "cli/DeviceUpload.h"
#include "cli/JsonRecords.h"
#include "firmware/ImageIdentity.h"

#include <chrono>
#include <string>
#include <vector>

namespace cli {

/// What the image is: its file name, size, blocks and SHA-256, as printed before anything is
/// written.
std::string imageText(const firmware::ImageIdentity& image);
/// What a whole upload sends, the image and its filler, and its SHA-256.
std::string sentText(const firmware::ImageIdentity& image);

/// Each device's outcome and time in columns, under a heading.
std::string summaryTable(const std::vector<std::string>& devices,
                         const std::vector<DeviceOutcome>& outcomes);

/// When a command's work on a device began and ended.
struct WorkTimes {
    std::chrono::system_clock::time_point start;
    std::chrono::system_clock::time_point end;
};

/// The result record of one device's upload: how it ended, with what image, when.
Json uploadRecord(const std::string& device, const DeviceOutcome& outcome,
                  const firmware::ImageIdentity& image, const WorkTimes& times);

/// The record of a device left out before anything was sent: why (reason: "not_a_terminal",
/// "gone"), the system's error, when.
Json skippedRecord(const std::string& device, const std::string& reason, const std::string& error,
                   const WorkTimes& times);

/// What a calibration came to.
struct CalibrationOutcome {
    /// The command line sent, without its CR.
    std::string command;
    int channel = 1;
    int ph = 7;
    /// False when a serial server would not set the line.
    bool lineSet = true;
    /// The port's error; empty when the line was sent.
    std::string error;
};

/// The result record of a calibration.
Json calibrationRecord(const std::string& device, const CalibrationOutcome& outcome,
                       const WorkTimes& times);

} // namespace cli
