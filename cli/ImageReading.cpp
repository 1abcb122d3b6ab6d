/*
 * Turns the image options into a LoadedImage ready to send, or into a printed reason and a
 * refusal. addressOf and imageReadingRefused judge the options, loadImageFile reads, identifies
 * and pads the image, and isExpectedImage then compares the hash which that identification stored.
 * A base that is not empty must have passed addressOf before loadImageFile gets it, because
 * loadImageFile reports no bad address. addressOf itself prints nothing and leaves the message to
 * its caller.
 */
#include "cli/ImageReading.h"

#include "cli/ErrorLine.h"
#include "firmware/FirmwareImage.h"
#include "firmware/FirmwareUpload.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace cli {

// Checks the length and every character before converting, so std::stoull meets neither a sign, a
// blank nor a value beyond 64 bits, and does not throw. Without 0x the text is decimal even with a
// leading zero: "010" is ten.
std::optional<std::uint32_t> addressOf(const std::string& text) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // Leading zeros count towards the length, so "0x000000001" with its nine digits is refused. A
    // bare "0x" is too short to count as hexadecimal and fails here on its x.
    if (digits.empty() || digits.size() > (hex ? 8U : 10U) ||
        !std::all_of(digits.begin(), digits.end(), [hex](char c) {
            // The cast matters because the ctype functions are undefined for negative values,
            // which a plain char can hold.
            return hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                       : std::isdigit(static_cast<unsigned char>(c)) != 0;
        })) {
        return std::nullopt;
    }
    const unsigned long long value = std::stoull(digits, nullptr, hex ? 16 : 10);
    // Only decimal text can fail here, since eight hexadecimal digits end at 0xFFFFFFFF:
    // 4294967295 passes, 4294967296 does not.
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
    // The array lives on the heap, so moving the LoadedImage out hands over a pointer rather than
    // the bytes.
    LoadedImage image{std::make_unique<firmware::FileBufferArray>(), 0, path, {}};
    firmware::ReadOptions options;
    options.raw = raw;
    if (!base.empty()) {
        options.base = addressOf(base); // checked when the options were read
    }
    firmware::ImageLoad load;
    try {
        load = firmware::loadImage(path, *image.buffer, image.fileSize, options);
        // An image that is too large comes back as an outcome, not as an exception, so it needs a
        // test of its own before the buffer is used.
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
        const bool text = error.kind() == firmware::NotImageKind::Text;
        printError(std::string(error.what()) +
                   (text ? ". If it is an image all the same, send it unchanged with --raw; no "
                           "device was touched."
                         : "; no device was touched."));
        return std::nullopt;
    } catch (const std::exception& error) {
        // Handlers are tried in order, so this general one must stay last; placed first, it would
        // take errors derived from std::exception and their advice on --base or --raw would be
        // lost.
        printError(error.what());
        return std::nullopt;
    }
    // The identity is taken before the filler goes in, from the buffer as it was loaded.
    image.identity = firmware::identifyImage(*image.buffer, image.fileSize, path, load);
    if (image.fileSize > 0) {
        firmware::padToWholeBlocks(*image.buffer, image.fileSize); // once for every device
    }
    return image;
}

// Only the expected hash is lowered, so "AB12" is compared as "ab12"; identity.sha256 is used as
// it stands and has to be in lower case for a match.
bool isExpectedImage(const LoadedImage& image, const std::string& expectedSha256) {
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

} // namespace cli
