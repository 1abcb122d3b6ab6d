#pragma once

// What upload and station share: the options that say which image is written and how, with
// their help; the image, loaded and padded once for every device; the record log; the outputs
// for people and for programs; the exit codes.

#include "cli/CommandLine.h"
#include "cli/DeviceUpload.h"
#include "cli/ErrorLine.h"
#include "cli/OutputQueue.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cli {

class RecordLog;

/// The options of a run that writes one image into Dosers.
struct UploadRunOptions {
    std::string image;
    bool rescue = false;
    /// Each block's answer is taken as it arrives instead of after the prescribed wait.
    bool fast = false;
    /// 0: the boot loader is woken without limit. A minute outlasts any reset switch pressed by
    /// someone at the device, and ends a run whose device will never answer.
    double wakeTimeoutSeconds = 60;
    bool quiet = false;
    /// JSON Lines on standard output, the human lines on standard error.
    bool json = false;
    /// Empty: no record log; else each device's final record is appended to this file.
    std::string log;
    /// Empty: any image; else the SHA-256 the image must have (hex digits, either case).
    std::string expectSha256;
    /// Empty: a record file's image begins at address 0; else where it begins (0x... or decimal).
    std::string base;
    /// Send the file's bytes unchanged, whatever they look like.
    bool raw = false;
};

/// The commands' own words for the options they share, where they differ.
struct UploadRunHelp {
    const char* rescue;
    const char* wakeTimeout;
    const char* quiet;
    const char* json;
};

/// IMAGE, required.
void declareImage(CLI::App& command, UploadRunOptions& options);
/// --rescue, --fast, --wake-timeout.
void declareUploadManner(CLI::App& command, UploadRunOptions& options, const UploadRunHelp& help);
/// --expect-sha256, --base, --raw: what the image must be and how its file is read.
void declareImageReading(CLI::App& command, UploadRunOptions& options);
/// -q, --json, --log.
void declareRunOutputs(CLI::App& command, UploadRunOptions& options, const UploadRunHelp& help);

/// The exit codes of a run: updated says what 0 means, outputFailedFor who ends in 1 when
/// standard output could not be written.
std::vector<ExitCodeText> uploadExitCodes(const std::string& updated,
                                          const std::string& outputFailedFor);
/// What 2 and 4 mean, the same for every run.
extern const char* const kNoBootLoaderText;
extern const char* const kImageErrorText;

/// The image of options, loaded as they say, padded to whole blocks, and the one expected;
/// prints why and gives nothing when it cannot be had.
std::optional<LoadedImage> loadRunImage(const UploadRunOptions& options);

/// How every upload of the run goes.
UploadSettings uploadSettingsOf(const UploadRunOptions& options);

/// What a run reads besides its trace and record log: the devices, the image, and the settings
/// file, which it reads for the stored device and the window keeps.
std::vector<std::string> filesOfRun(const UploadRunOptions& options,
                                    const std::vector<std::string>& devices);

/// Opens the file an option names for this run's records (nothing when the option is not
/// given), refusing the files in use and the other record file; false, once said under the
/// option's name, when it cannot.
template <typename File>
bool openRunFile(const char* option, const std::string& path, std::vector<std::string> filesInUse,
                 const std::string& otherRunFile, std::unique_ptr<File>& file) {
    if (path.empty()) {
        return true;
    }
    if (!otherRunFile.empty()) {
        filesInUse.push_back(otherRunFile);
    }
    try {
        file = std::make_unique<File>(path, filesInUse);
        return true;
    } catch (const std::exception& error) {
        printError(std::string(option) + ": " + error.what());
        return false;
    }
}

/// Where a run writes: the human text, on standard error when the records (--json) hold
/// standard output.
class RunOutputs {
public:
    explicit RunOutputs(bool recordsOnStandardOutput);

    /// Lets the human text and the records drain, and says what of them, or of the record log,
    /// was lost.
    void finish(RecordLog* log);
    /// The records, or null without --json.
    OutputQueue* records() { return records_ ? &*records_ : nullptr; }

    const bool json;
    const int humanFd;
    OutputQueue human;

private:
    std::optional<OutputQueue> records_;
};

} // namespace cli
