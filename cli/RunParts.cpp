/*
 * Prepares a command's work on devices and closes its outputs afterwards. Ports and the image are
 * resolved first, and a step that fails prints its own reason on standard error and returns an
 * empty optional, a bool or an exit code, so the caller only has to stop. A loaded image carries
 * the identity that isExpectedImage compares. At the end finishOutputs drains the queues and
 * reports their losses, and checkStandardOutput settles the exit code.
 */
#include "cli/RunParts.h"

#include "cli/Advice.h"
#include "cli/Commands.h"
#include "cli/ExitCode.h"
#include "cli/OutputQueue.h"
#include "cli/RecordLog.h"
#include "system/Files.h"
#include "firmware/FirmwareImage.h"
#include "firmware/FirmwareUpload.h"
#include "net/NetAddress.h"
#include "ports/PortChoice.h"
#include "ports/PortInfo.h"
#include "serial/ComError.h"
#include "settings/IniFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>

namespace cli {

void printError(const std::string& text) {
    std::fprintf(stderr, "zelmflash-cli: %s\n", text.c_str());
}

// Without a stored device the device must be named: the window's own default is a name of
// another system's, which would only fail later with a misleading port error.
std::optional<std::string> storedPort() {
    const std::string path = settings::userSettingsFilePath();
    std::string stored;
    try {
        const settings::IniFile file(path);
        // The default is an empty string, so a missing key and an empty value both end in the "no
        // device is stored" message below.
        stored = file.ReadString(settings::kSection, settings::kPortKey, "");
    } catch (const std::exception& error) {
        printError(error.what());
        for (const std::string& line : adviceFor(error, hints::Activity::SettingsFile)) {
            printError(line);
        }
        printError("Name the device with --port.");
        return std::nullopt;
    }
    if (stored.empty()) {
        printError("no device is stored in " + path + "; name the device with --port (-p).");
        return std::nullopt;
    }
    return stored;
}

namespace {

/// Whether a network port text is a well-formed address; says why not once, naming the text.
/// Checked before anything is opened: a malformed address is the command line's fault.
bool wellFormedNetAddress(const std::string& text) {
    // Any other kind of text passes here; connectionFor judges it later.
    if (!net::isNetPortText(text)) {
        return true;
    }
    try {
        net::parseNetAddress(text);
        return true;
    } catch (const serial::EComError& error) {
        printError(error.what());
        return false;
    }
}

} // namespace

// Appends to connections in the order of texts and stops at the first text that fails. On any
// result but kDone the list may hold the connections found before that text, so it must not be
// taken for the whole set.
int resolvePortTexts(const std::vector<std::string>& texts,
                     std::vector<ports::Connection>& connections) {
    // Declared outside the loop so that the ports are listed at most once, and only if
    // connectionFor asks for them. Every text is then resolved against the same list.
    std::optional<std::vector<ports::PortInfo>> present;
    for (const std::string& text : texts) {
        if (!wellFormedNetAddress(text)) {
            return kUsage;
        }
        try {
            connections.push_back(ports::connectionFor(text, [&present] {
                if (!present) {
                    present = ports::presentSerialPorts();
                }
                return *present;
            }));
        } catch (const ports::PortChoiceError& error) {
            printError(error.what());
            for (const std::string& line : adviceFor(error, hints::Activity::OpeningPort)) {
                printError(line);
            }
            // A well-formed USB text that is refused depends on what is plugged in, so it counts
            // as a port error. Every other refusal is put down to the command line.
            const bool usbNamesNone = error.kind() == ports::PortTextKind::Usb &&
                                      error.refusal() != ports::PortRefusal::Malformed;
            return usbNamesNone ? kPortError : kUsage;
        }
    }
    return kDone;
}

std::optional<std::uint32_t> addressOf(const std::string& text) {
    // "0x" alone is too short to count as hexadecimal; it is then read as decimal and refused at
    // the x.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // The length limits keep stoull from overflowing and throwing: 8 hexadecimal digits fill 32
    // bits exactly, and 10 decimal digits reach 9999999999 at most. Testing every character also
    // refuses the signs and leading spaces that stoull would accept.
    if (digits.empty() || digits.size() > (hex ? 8U : 10U) ||
        !std::all_of(digits.begin(), digits.end(), [hex](char c) {
            // The cast is needed because isxdigit and isdigit are undefined for negative values,
            // which a plain char can hold.
            return hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                       : std::isdigit(static_cast<unsigned char>(c)) != 0;
        })) {
        return std::nullopt;
    }
    const unsigned long long value = std::stoull(digits, nullptr, hex ? 16 : 10);
    // Only decimal text can get here with too large a value: 4294967295 passes, while 4294967296
    // also has 10 digits but is refused.
    if (value > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

bool imageReadingRefused(const std::string& base, bool raw) {
    if (raw && !base.empty()) {
        printError("--raw sends the file's bytes as they stand and takes no --base.");
        return true;
    }
    return false;
}

std::optional<LoadedImage> loadImageFile(const std::string& path, const std::string& base,
                                         bool raw) {
    LoadedImage image{std::make_unique<firmware::FileBufferArray>(), 0, path, {}};
    firmware::ReadOptions options;
    options.raw = raw;
    if (!base.empty()) {
        options.base = addressOf(base); // checked when the options were read
    }
    firmware::ImageLoad load;
    try {
        load = firmware::loadImage(path, *image.buffer, image.fileSize, options);
        // An oversized file is reported through the outcome and not by an exception, so it needs
        // this test besides the handlers below.
        if (load.outcome == firmware::LoadOutcome::TooLarge) {
            printError(path + ": " + firmware::tooLargeReport(load.fileBytes));
            return std::nullopt;
        }
    } catch (const firmware::StartsAboveZeroLoadError& error) {
        printError(std::string(error.what()) +
                   ". Give the address where the Doser's image begins with --base ADDRESS; no "
                   "device was touched.");
        return std::nullopt;
    } catch (const firmware::NotAnImageLoadError& error) {
        // Only a file taken for text gets the hint about --raw; for the other kinds the message
        // just says that nothing was touched.
        const bool text = error.kind() == firmware::NotImageKind::Text;
        printError(std::string(error.what()) +
                   (text ? ". If it is an image all the same, send it unchanged with --raw; no "
                           "device was touched."
                         : "; no device was touched."));
        return std::nullopt;
    } catch (const std::exception& error) {
        // This general handler has to stay last: placed first, it would take any error derived
        // from std::exception before the advice above could be added.
        printError(error.what());
        return std::nullopt;
    }
    // The identity is taken before the padding below, so that it describes the image as loaded and
    // not a buffer that already holds filler.
    image.identity = firmware::identifyImage(*image.buffer, image.fileSize, path, load);
    // An image of 0 bytes gets no filler and is returned as it is.
    if (image.fileSize > 0) {
        firmware::padToWholeBlocks(*image.buffer, image.fileSize); // once for every device
    }
    return image;
}

bool isExpectedImage(const LoadedImage& image, const std::string& expectedSha256) {
    // Only the expected text is lowered, so the comparison relies on identity.sha256 being in
    // lower case. Its length and characters are not checked: a mistyped hash simply does not
    // match.
    std::string expected = expectedSha256;
    std::transform(expected.begin(), expected.end(), expected.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (expected.empty() || expected == image.identity.sha256) {
        return true;
    }
    printError(image.path + ": the image's SHA-256 is " + image.identity.sha256 +
               ", not the expected " + expected + "; no device was touched.");
    return false;
}

// Call it once the queue has finished, or later losses go unreported. Dropped updates and a lost
// output are separate findings, and both may be printed.
void reportLostOutput(const OutputQueue& out, const char* name) {
    if (out.droppedCount() > 0) {
        printError(std::to_string(out.droppedCount()) + " progress updates were left out while " +
                   name + " lagged.");
    }
    if (out.error() != 0) {
        printError(std::string(name) + " was lost: " + sys::fileErrorText(out.error()) +
                   "; the exit code still tells how each device ended.");
    }
}

void finishOutputs(OutputQueue& human, OutputQueue* records, RecordLog* log, bool json) {
    // Each queue is finished before its losses are read, since text still waiting in it could yet
    // fail to be written.
    human.finish();
    reportLostOutput(human, json ? "standard error" : "standard output");
    if (records != nullptr) {
        records->finish();
        reportLostOutput(*records, "standard output");
    }
    if (log != nullptr) {
        if (const std::string logError = log->error(); !logError.empty()) {
            printError("the record log is incomplete: " + logError);
        }
    }
}

// Rounds up so that a short positive time never becomes 0: 0.0004 s is 0.4 ms and gives 1, while 0
// stays 0. The caller must keep seconds between 0 and 4294967.295, because converting a double
// outside the range of the target type is undefined.
std::uint32_t millisecondsOf(double seconds) {
    return static_cast<std::uint32_t>(std::ceil(seconds * 1000.0));
}

int checkStandardOutput(int code, bool devicesTouched) {
    std::string reason;
    // fflush reports a failure to write what was still buffered, and errno then gives the reason.
    // If an earlier write failed, only the stream's error flag may be left, so the message goes
    // out without a reason.
    if (std::fflush(stdout) != 0) {
        reason = ": " + sys::fileErrorText(errno);
    } else if (!std::ferror(stdout)) {
        return code;
    }
    printError("cannot write standard output" + reason);
    return devicesTouched ? code : kOutputFailed;
}

} // namespace cli
