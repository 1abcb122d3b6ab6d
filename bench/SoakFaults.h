#pragma once

// What the soak asks of zelmflash-cli: each fault it can meet, and the ending that fault must
// give, written down from what the program promises its users (its exit codes, its records,
// its advice), not taken from the program's own code.
#include "sim/Doser.h"

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace soak {

using Random = std::mt19937_64;

/// What the program's advice on standard error must say about Rescue mode.
enum class Advice {
    None,   ///< no word of --rescue: the device is as it was, or has the new firmware
    Rescue, ///< run again with --rescue: the device may hold part of an image or its boot loader
    Either, ///< both are sound (an interruption before any block, a flood)
};

/// How one device's upload must end: its record in the --log file and its advice.
struct Ending {
    int exitCode = 0;
    /// The record's outcome must be one of these; empty: the run must leave no record at all.
    std::vector<std::string> outcomes;
    Advice advice = Advice::None;
    /// Every block acknowledged: the record carries sent_sha256 and the device holds the image
    /// byte for byte. Otherwise neither.
    bool wholeImage = false;
    /// The refused block (1-based) and the reply byte, for a block not acknowledged; 0 and -1
    /// when the fault does not fix them.
    int failedBlock = 0;
    int reply = -1;
};

/// Where the program reaches the simulated Doser.
enum class Route {
    Local,  ///< the pseudo-terminal itself
    Raw,    ///< through ser2net, raw (socket://)
    Telnet, ///< through ser2net, RFC 2217 (rfc2217://)
    Flood,  ///< a server that sends without pause, and no Doser
};

/// When something from outside happens to a running upload.
enum class Stage {
    Never,
    Started,      ///< once the program handles the signal, whatever it is doing then
    Waking,       ///< once the device has heard a wake byte it did not answer
    InBlocks,     ///< once the device has acknowledged the first block
    Saving,       ///< once the device has taken EOT: the program waits while it saves
    AfterRefusal, ///< after the device refused a block (and the delay of the trial)
};

/// What happens to the serial server of a Raw or Telnet route.
enum class Restart {
    None,
    BeforeUpload, ///< restarted between its start and the upload: the upload must not notice
    InBlocks,     ///< restarted under the upload, after the first block: the connection ends
};

struct Device {
    sim::Faults faults;
    Ending ending;
    /// Endings that are as sound, where the fault leaves the program a choice.
    std::vector<Ending> otherwise = {};
};

/// One run of the program, drawn for one row of the table.
struct Trial {
    std::string fault;
    std::int32_t imageBytes = 1000;
    std::vector<Device> devices; ///< one simulated Doser each, in the order of -p
    std::vector<std::string> options;
    Route route = Route::Local;
    Restart restart = Restart::None;
    int signal = 0;
    Stage stage = Stage::Never;
    /// How long after the stage has come the signal is sent.
    std::chrono::milliseconds delay{0};
};

/// A row of the table: the fault's name and how to draw one run of it.
struct FaultRow {
    const char* name;
    Trial (*draw)(Random& random);
};

/// Every fault of one upload run, with what it must end in.
const std::vector<FaultRow>& uploadFaults();

/// What is plugged into the station's watched folder in one plug cycle.
enum class Plug {
    Doser,         ///< a healthy Doser, left plugged in until its upload has ended
    RefusingDoser, ///< a Doser that refuses a block
    Chmodded,      ///< a healthy Doser whose entry's metadata changes while it stays connected
    Replugged,     ///< a healthy Doser, flashed, unplugged, and another plugged in under its name
    Bounce,        ///< a Doser whose entry appears for 20 to 300 ms, then goes with the device
    NoTerminal,    ///< an entry that leads to something that is no terminal (/dev/null)
};

struct PlugCycle {
    const char* fault;
    Plug plug;
    int refusedBlock = 0;
    int bounceMs = 0;
};

/// One plug cycle, drawn from the station's rows.
PlugCycle drawPlugCycle(Random& random, std::int32_t imageBytes);

/// How a plugged entry must end in the station's record log, by what the device heard.
/// heardBytes: whether the station wrote anything to the Doser before it went.
struct StationEnding {
    /// Outcomes a record of this entry may have; a record is required only when required is set.
    std::vector<std::string> outcomes;
    bool required = true;
    /// How many uploads the device must have received whole: 1 for a Doser that was flashed.
    int wholeUploads = 0;
};
StationEnding stationEnding(const PlugCycle& cycle, bool heardBytes);

/// Whether an outcome counts in the station's tally of failed Dosers.
bool countsAsFailed(const std::string& outcome);

/// The 128-byte blocks an image is sent in, filler included.
inline int blocksOf(std::int32_t imageBytes) {
    return imageBytes / 128 + 1;
}

} // namespace soak
