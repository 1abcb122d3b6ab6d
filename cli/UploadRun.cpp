/*
 * Turns the command line of an upload run into what the run works with, and manages its outputs.
 * The declare functions bind options to the fields of one UploadRunOptions, which must therefore
 * stay alive until parsing is done. From the filled fields come the checked image, the settings
 * for each device and the list of files that the run's own records must not overwrite. RunOutputs
 * then carries the human text and the JSON records on separate queues until finish() drains them
 * and reports losses.
 */
#include "cli/UploadRun.h"

#include "cli/Console.h"
#include "cli/ExitCode.h"
#include "cli/HelpText.h"
#include "cli/ImageReading.h"
#include "cli/RecordLog.h"
#include "settings/IniFile.h"
#include "system/Console.h"
#include "system/Files.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace cli {

namespace {

/// How much progress text may wait for a lagging standard output before redraws and 10 % lines
/// are left out; stages and outcomes always wait their turn.
constexpr std::size_t kProgressBacklogBytes = 64 * 1024;

// Rounds up, so 1.2345 s becomes 1235 ms and a positive time never turns into 0, which means no
// limit. The option's upper bound of 86400 s gives 86,400,000 ms, well within 32 bits; a value
// beyond them would make the cast undefined.
std::uint32_t millisecondsOf(double seconds) {
    return static_cast<std::uint32_t>(std::ceil(seconds * 1000.0));
}

/// Says on standard error what of an output was lost; the devices' work stands.
void reportLostOutput(const OutputQueue& out, const char* name) {
    // The two losses are independent, and both may be reported. They are read after the queue has
    // finished, when the figures no longer change.
    if (out.droppedCount() > 0) {
        printError(std::to_string(out.droppedCount()) + " progress updates were left out while " +
                   name + " lagged.");
    }
    if (out.error() != 0) {
        printError(std::string(name) + " was lost: " + sys::fileErrorText(out.error()) +
                   "; the exit code still tells how each device ended.");
    }
}

} // namespace

// A const at namespace scope is private to its file by default; the extern declarations in the
// header are what let other files link to these texts.
const char* const kNoBootLoaderText =
    "the boot loader sent no NAK, or did not answer within --wake-timeout";
const char* const kImageErrorText =
    "the image could not be loaded: missing, unreadable, too large, or of fewer than 11 bytes "
    "(the smallest image the boot loader takes); a record file that is malformed or starts above "
    "address 0 without --base; a file that is plainly no image (ELF, zip, gzip, xz, tar, a "
    "Windows program, PDF, text: --raw sends it all the same); or --expect-sha256 names "
    "another SHA-256";

void declareImage(CLI::App& command, UploadRunOptions& options) {
    command.add_option("IMAGE", options.image, "The firmware image file")
        ->required()
        ->check(notEmpty());
}

void declareUploadManner(CLI::App& command, UploadRunOptions& options, const UploadRunHelp& help) {
    command.add_flag("--rescue", options.rescue, help.rescue);
    command.add_flag("--fast", options.fast,
                     "Fast transfer: go on with the next block as soon as the device has "
                     "acknowledged one, instead of after the full wait (at most as long). Check a "
                     "Doser model with it once; if an upload fails, write the device again "
                     "without --fast.");
    // Accepts 0 or a value from 0.1 to 86400. millisecondsOf relies on this range.
    command.add_option("--wake-timeout", options.wakeTimeoutSeconds, help.wakeTimeout)
        ->type_name("SECONDS")
        ->check(zeroOrFiniteSecondsIn(0.1, 86400.0)); // a day: long enough for anyone at the switch
}

// Only the form of the values is checked while parsing. Whether the digest matches is decided in
// loadRunImage, once the image has been read.
void declareImageReading(CLI::App& command, UploadRunOptions& options) {
    command
        .add_option("--expect-sha256", options.expectSha256,
                    std::string("Refuse, before any device is touched, an image whose SHA-256 is "
                                "not HEX (64 hexadecimal digits, either case, as ") +
                        kSystemHelp.sha256Tool +
                        " prints it): of the image as sent, the one converted from an Intel HEX "
                        "or S-record file")
        ->type_name("HEX")
        ->check(sha256Hex());
    // Kept as text, so that an empty string can stand for an option that was not given.
    command
        .add_option("--base", options.base,
                    "Where the Doser's image begins in the addresses of an Intel HEX or S-record "
                    "file: the image is the data from ADDRESS on (0x... or decimal); data below "
                    "it is refused. Without it, such a file's data must start at address 0")
        ->type_name("ADDRESS")
        ->check(address());
    command.add_flag("--raw", options.raw,
                     "Send the file's bytes unchanged, as they stand, also when they look like "
                     "text or a record file: for the rare image that does (not with --base)");
}

void declareRunOutputs(CLI::App& command, UploadRunOptions& options, const UploadRunHelp& help) {
    command.add_flag("-q,--quiet", options.quiet, help.quiet);
    command.add_flag("--json", options.json, help.json);
    // An empty FILE has to be refused here, because openRunFile takes an empty path to mean that
    // no log was asked for and would go on without one.
    command
        .add_option("--log", options.log,
                    "Append each device's final record, one JSON line, to FILE; safe for several "
                    "programs appending at once")
        ->type_name("FILE")
        ->check(notEmpty());
}

// The wording that differs between commands is passed in: upload gives "--help" as
// outputFailedFor, so its text for kNotAcknowledged ends "or, for --help, standard output could
// not be written".
std::vector<ExitCodeText> uploadExitCodes(const std::string& updated,
                                          const std::string& outputFailedFor) {
    return {
        {kUpdated, updated},
        {kNotAcknowledged, "a block was not acknowledged: run again with --rescue and press the "
                           "device's reset switch; or, for " +
                               outputFailedFor + ", standard output could not be written"},
        {kNoBootLoader, kNoBootLoaderText},
        {kPortError, "a port error: the device could not be opened, written or read, or no "
                     "single present device has the USB identity that --port names"},
        {kImageError, kImageErrorText},
        {kUsage, "a usage error, found before any device is touched (also a malformed socket:// "
                 "or rfc2217:// address, more than 512 devices, --port auto with no USB serial "
                 "adapter present or several, and no --port with no device stored)"},
        {kInterrupted, interruptedText()},
    };
}

std::optional<LoadedImage> loadRunImage(const UploadRunOptions& options) {
    std::optional<LoadedImage> image = loadImageFile(options.image, options.base, options.raw);
    // The order matters: the digest is compared only when there is an image to dereference. Either
    // failure gives nothing, which upload turns into kImageError.
    if (!image || !isExpectedImage(*image, options.expectSha256)) {
        return std::nullopt;
    }
    return image;
}

UploadSettings uploadSettingsOf(const UploadRunOptions& options) {
    // Matched by position: swapping the two flags would still compile.
    return {options.rescue, millisecondsOf(options.wakeTimeoutSeconds), options.fast};
}

// The run's log and trace are not in this list; openRunFile adds the other one of the two when it
// opens each.
std::vector<std::string> filesOfRun(const UploadRunOptions& options,
                                    const std::vector<std::string>& devices) {
    std::vector<std::string> files = devices;
    files.push_back(options.image);
    files.push_back(settings::userSettingsFilePath());
    return files;
}

// Members are initialized in the order the class declares them, and each of these needs the one
// before: json picks humanFd, and human writes to it. Reordering the declarations would read
// values not yet set.
RunOutputs::RunOutputs(bool recordsOnStandardOutput)
    : json(recordsOnStandardOutput), humanFd(json ? sys::kStandardError : sys::kStandardOutput),
      human(humanFd, kProgressBacklogBytes) {
    if (json) {
        // Programs read the records, so their backlog has no practical limit, unlike the 64 KiB
        // after which progress text is left out.
        records_.emplace(sys::kStandardOutput, std::numeric_limits<std::size_t>::max());
    }
}

// To be called once the uploads have ended and the last text is queued, since it closes off both
// queues.
void RunOutputs::finish(RecordLog* log) {
    // Drained before anything is reported: with --json this queue writes to standard error too,
    // and the messages would otherwise overtake its last lines.
    human.finish();
    reportLostOutput(human, json ? "standard error" : "standard output");
    if (records_) {
        records_->finish();
        reportLostOutput(*records_, "standard output");
    }
    // Null when no --log was given. A failed log is only reported; upload has fixed its exit code
    // before this call.
    if (log != nullptr) {
        if (const std::string logError = log->error(); !logError.empty()) {
            printError("the record log is incomplete: " + logError);
        }
    }
}

} // namespace cli
