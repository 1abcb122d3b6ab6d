/*
 * Turns the outcome of work on a device into text for people and Json records for programs. Upload
 * and calibration records start in resultRecord and end in closeResultRecord, while a skipped
 * record shares only the ending. Nothing is printed or kept here: each function builds its value
 * from its arguments and hands it back to the caller.
 */
#include "cli/Reports.h"

#include "cli/Console.h"
#include "ports/PortList.h"
#include "text/Visible.h"

#include <algorithm>
#include <optional>

namespace cli {

namespace {

/// What every result record opens with: its type, the device as it was named, its stable name
/// where it has one, and how the work ended.
Json resultRecord(const std::string& device, const std::string& outcome, ExitCode code) {
    Json record{{"type", "result"}, {"device", device}};
    // A device without a stable name gets no stable_name field at all, so a reader of the records
    // must allow for its absence.
    if (const std::optional<std::string> stableName = ports::stableNameOf(device)) {
        record["stable_name"] = *stableName;
    }
    record["outcome"] = outcome;
    record["exit_code"] = static_cast<int>(code);
    return record;
}

/// What every result record closes with: the error, when there was one, and the times.
void closeResultRecord(Json& record, const std::string& error, const WorkTimes& times) {
    // Callers pass an empty string for "no error", and the field is then left out.
    if (!error.empty()) {
        record["error"] = error;
    }
    record["start"] = isoTime(times.start);
    record["end"] = isoTime(times.end);
    record["seconds"] = secondsBetween(times.start, times.end);
}

} // namespace

std::string imageText(const firmware::ImageIdentity& image) {
    const std::string text =
        image.name + ": " +
        firmware::readImageText(image.format, image.lowAddress, image.highAddress,
                                image.sizeBytes) +
        " in " + std::to_string(image.blockCount) + " blocks, SHA-256 " + image.sha256;
    // For formats other than Raw the hash above is that of the image read out of the file, so the
    // file's own hash is added beside it.
    if (image.format == firmware::ImageFormat::Raw) {
        return text;
    }
    return text + " (the file's " + image.fileSha256 + ")";
}

std::string sentText(const firmware::ImageIdentity& image) {
    return "sent with the filler: " + std::to_string(image.sentBytes) + " bytes in " +
           std::to_string(image.blockCount) + " blocks, SHA-256 " + image.sentSha256;
}

// outcomes[i] belongs to devices[i] and is read without a check, so outcomes must be at least as
// long as devices. A first pass finds the widest cell of each column, a second writes the rows.
std::string summaryTable(const std::vector<std::string>& devices,
                         const std::vector<DeviceOutcome>& outcomes) {
    std::vector<std::string> shown;
    for (const std::string& device : devices) {
        // Names are made visible before they are measured, so that the padding fits what is
        // printed.
        shown.push_back(text::visible(device));
    }
    // Starting from the headings' own widths keeps the unsigned subtractions in row from wrapping
    // round when every cell is shorter than its heading.
    std::size_t deviceWidth = std::string("Device").size();
    std::size_t outcomeWidth = std::string("Outcome").size();
    for (std::size_t i = 0; i < devices.size(); ++i) {
        deviceWidth = std::max(deviceWidth, shown[i].size());
        outcomeWidth = std::max(outcomeWidth, outcomes[i].summary.size());
    }
    std::string table;
    const auto row = [&](const std::string& device, const std::string& outcome,
                         const std::string& time) {
        // With a longest device name of 12 characters, "Device" is followed by 12 - 6 + 2 = 8
        // spaces, so two always separate the columns.
        table += device + std::string(deviceWidth - device.size() + 2, ' ') + outcome +
                 std::string(outcomeWidth - outcome.size() + 2, ' ') + time + "\n";
    };
    row("Device", "Outcome", "Time");
    for (std::size_t i = 0; i < devices.size(); ++i) {
        row(shown[i], outcomes[i].summary, clockText(outcomes[i].duration));
    }
    return table;
}

Json uploadRecord(const std::string& device, const DeviceOutcome& outcome,
                  const firmware::ImageIdentity& image, const WorkTimes& times) {
    Json record = resultRecord(device, outcome.outcome, outcome.code);
    const firmware::UploadResult& upload = outcome.upload;
    addImageFields(record, image, upload.left == firmware::DeviceLeft::WholeImage);
    record["blocks_sent"] = upload.blocksAcknowledged;
    // The field has three states: absent when the upload holds no answer about the reset,
    // otherwise true or false.
    if (upload.resetAnswered) {
        record["reset_answered"] = *upload.resetAnswered;
    }
    if (outcome.fast) {
        record["fast"] = true;
    }
    // These three fields appear together or not at all.
    if (upload.refused) {
        record["failed_block"] = upload.refused->blockIndex;
        record["failed_block_number"] = upload.refused->blockNumber;
        record["reply"] = upload.refused->reply;
    }
    closeResultRecord(record, upload.portError ? upload.portError->what() : "", times);
    return record;
}

Json skippedRecord(const std::string& device, const std::string& reason, const std::string& error,
                   const WorkTimes& times) {
    // Built without resultRecord, so it carries no outcome, exit_code or stable_name.
    Json record{{"type", "skipped"}, {"device", device}, {"reason", reason}};
    closeResultRecord(record, error, times);
    return record;
}

Json calibrationRecord(const std::string& device, const CalibrationOutcome& outcome,
                       const WorkTimes& times) {
    // An empty error is the only sign of success, and it picks both the outcome and the exit code,
    // so the two cannot disagree.
    const bool sent = outcome.error.empty();
    Json record = resultRecord(device, sent ? "sent" : "port_error", sent ? kDone : kPortError);
    record["command"] = outcome.command;
    record["channel"] = outcome.channel;
    record["ph"] = outcome.ph;
    // Written only when false; a missing line_set means that the line was set.
    if (!outcome.lineSet) {
        record["line_set"] = false;
    }
    closeResultRecord(record, outcome.error, times);
    return record;
}

} // namespace cli
