#pragma once

// What the commands that reach a device share: the device stored by the window, the port texts,
// the image and its expected hash, the output's losses, the option values' units.

#include "cli/DeviceUpload.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

class OutputQueue;
class RecordLog;

/// The most devices one upload writes into at once: each has a thread, a port and a line of its
/// own, and a list that names more is a mistake (or a machine would run out of descriptors
/// first, 1024 by default on Linux), refused before any device is touched.
inline constexpr std::size_t kMostDevicesAtOnce = 512;

/// How much progress text may wait for a lagging standard output before redraws and 10 % lines
/// are left out; stages and outcomes always wait their turn.
inline constexpr std::size_t kProgressBacklogBytes = 64 * 1024;

/// "zelmflash-cli: text" on standard error.
void printError(const std::string& text);

/// The device stored by the window's Settings tab; the file is only read. Says why and gives
/// nothing when none is stored or the file cannot be read.
std::optional<std::string> storedPort();

/// The connection each port text names, in connections; prints why and returns the exit code
/// when one names none (kDone when all do).
int resolvePortTexts(const std::vector<std::string>& texts,
                     std::vector<ports::Connection>& connections);

/// Loads the image as the window's "Open file..." does, a record file's from base (an address
/// as --base takes it; empty: 0), the file's bytes unchanged with raw; prints why when it cannot.
std::optional<LoadedImage> loadImageFile(const std::string& path, const std::string& base,
                                         bool raw);

/// Whether --base and --raw were both given, which ask for opposite readings; says so.
bool imageReadingRefused(const std::string& base, bool raw);

/// The address text names (0x... hexadecimal, else decimal, at most 32 bits), or none.
std::optional<std::uint32_t> addressOf(const std::string& text);

/// Whether the image is the one expected: true when expectedSha256 is empty or names the image's
/// SHA-256 (in either case); otherwise says so, naming both hashes.
bool isExpectedImage(const LoadedImage& image, const std::string& expectedSha256);

/// Says on standard error what of an output was lost; the devices' work stands.
void reportLostOutput(const OutputQueue& out, const char* name);

/// Lets the human text and the records drain, and says what of them, or of the record log, was
/// lost. human goes to standard error when the records hold standard output (json).
void finishOutputs(OutputQueue& human, OutputQueue* records, RecordLog* log, bool json);

std::uint32_t millisecondsOf(double seconds);

} // namespace cli
