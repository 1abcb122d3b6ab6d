#include "SoakFaults.h"

#include <csignal>

namespace soak {

namespace {

// The endings the program promises (README: exit codes, records, advice).
constexpr int kNak = 21;
constexpr int kNothing = 0;
constexpr int kGarbage = 'C';

Ending updated() {
    return {0, {"updated"}, Advice::None, true};
}

Ending notAcknowledged(int block, int reply) {
    return {1, {"not_acknowledged"}, Advice::Rescue, false, block, reply};
}

/// The device went, or the connection ended, after the first block: it holds part of an image.
Ending lostAfterFirstBlock() {
    return {3, {"port_error"}, Advice::Rescue};
}

Ending noNak(Advice advice = Advice::Rescue) {
    return {2, {"no_nak"}, advice};
}

Ending bootLoaderSilent() {
    return {2, {"boot_loader_silent"}, Advice::Rescue};
}

/// Interrupted before any block went out: the device's memory is untouched.
Ending interruptedBeforeBlocks() {
    return {130, {"interrupted_before_sending", "interrupted"}, Advice::Either};
}

Ending interruptedInBlocks() {
    return {130, {"interrupted"}, Advice::Rescue};
}

Ending interruptedAfterImage() {
    return {130, {"interrupted_after_image"}, Advice::None, true};
}

/// A refusal or a load failure before any device is touched leaves no record.
Ending refusedImage() {
    return {4, {}, Advice::None};
}

int between(Random& random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
}

bool coin(Random& random) {
    return between(random, 0, 1) == 1;
}

int anySignal(Random& random) {
    constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    return kSignals[between(random, 0, 2)];
}

/// A run of one device and an image of 1 to 11 blocks; minBlocks raises the least.
Trial oneDevice(Random& random, int minBlocks = 1) {
    Trial trial;
    trial.imageBytes = between(random, std::max(11, (minBlocks - 1) * 128), 11 * 128 - 1);
    trial.devices.push_back({{}, updated()});
    return trial;
}

int anyBlock(Random& random, const Trial& trial) {
    return between(random, 1, blocksOf(trial.imageBytes));
}

/// Rescue mode on a Doser whose firmware is dead: the boot loader answers the wake bytes.
void rescue(Trial& trial) {
    trial.options.push_back("--rescue");
    trial.devices[0].faults.noFirmware = true;
}

/// A wake that is never answered: the reset switch is not pressed.
constexpr int kNeverWakes = 1'000'000;

Trial healthy(Random& random) {
    return oneDevice(random);
}

/// A block of the image, drawn, answered with reply instead of ACK (fault names how).
Trial refusal(Random& random, int sim::Faults::*fault, int reply) {
    Trial trial = oneDevice(random);
    const int block = anyBlock(random, trial);
    trial.devices[0].faults.*fault = block;
    trial.devices[0].ending = notAcknowledged(block, reply);
    return trial;
}

Trial refusedBlock(Random& random) {
    return refusal(random, &sim::Faults::nakBlock, kNak);
}

Trial unansweredBlock(Random& random) {
    return refusal(random, &sim::Faults::silentBlock, kNothing);
}

Trial garbageAnswer(Random& random) {
    return refusal(random, &sim::Faults::garbageBlock, kGarbage);
}

Trial unplugged(Random& random) {
    Trial trial = oneDevice(random);
    trial.devices[0].faults.unplugAfterBlock = anyBlock(random, trial);
    trial.devices[0].ending = lostAfterFirstBlock();
    return trial;
}

/// Five reset lines go unanswered; the boot loader then answers the wake bytes.
Trial deadFirmware(Random& random) {
    Trial trial = oneDevice(random);
    trial.devices[0].faults.noFirmware = true;
    return trial;
}

Trial rescueLateSwitch(Random& random) {
    Trial trial = oneDevice(random);
    rescue(trial);
    trial.devices[0].faults.wakeAfter = between(random, 1, 20);
    return trial;
}

Trial rescueNoSwitch(Random& random) {
    Trial trial = oneDevice(random);
    rescue(trial);
    trial.devices[0].faults.wakeAfter = kNeverWakes;
    trial.options.insert(trial.options.end(), {"--wake-timeout", "1"});
    trial.devices[0].ending = bootLoaderSilent();
    return trial;
}

/// The program gives a block's answer 120 ms and ten polls 10 ms apart; these are well inside.
Trial slowAnswer(Random& random) {
    Trial trial = oneDevice(random);
    trial.devices[0].faults.replyAfter = std::chrono::milliseconds(between(random, 1, 90));
    return trial;
}

/// Well beyond the 220 ms: the first block counts as unanswered.
Trial lateAnswer(Random& random) {
    Trial trial = oneDevice(random);
    trial.devices[0].faults.replyAfter = std::chrono::milliseconds(between(random, 400, 800));
    trial.devices[0].ending = notAcknowledged(1, kNothing);
    return trial;
}

/// The NAK is looked for among the first two bytes: one byte of noise before it is taken,
/// more ends the upload unless Rescue mode sends the blocks all the same.
Trial noiseBeforeNak(Random& random) {
    Trial trial = oneDevice(random);
    const bool rescued = coin(random);
    if (rescued) {
        rescue(trial);
    }
    const int bytes = coin(random) ? 1 : between(random, 2, 40);
    for (int i = 0; i < bytes; ++i) {
        trial.devices[0].faults.noise += static_cast<char>(between(random, 'a', 'z'));
    }
    if (bytes > 1 && !rescued) {
        trial.devices[0].ending = noNak();
    }
    return trial;
}

/// EOT is sent once and its answer is never read.
Trial eotAnswer(Random& random) {
    Trial trial = oneDevice(random);
    const std::string answers[] = {std::string(1, kNak), "C", "x", ""};
    trial.devices[0].faults.eotReply = answers[between(random, 0, 3)];
    return trial;
}

Trial imageTooSmall(Random& random) {
    Trial trial = oneDevice(random);
    trial.imageBytes = between(random, 1, 10);
    trial.devices[0].ending = refusedImage();
    return trial;
}

/// A signal at stage, from any of the three that stop the program.
Trial withSignal(Trial trial, Random& random, Stage stage, Ending ending) {
    trial.signal = anySignal(random);
    trial.stage = stage;
    trial.devices[0].ending = std::move(ending);
    return trial;
}

Trial signalAtStart(Random& random) {
    return withSignal(oneDevice(random), random, Stage::Started, interruptedBeforeBlocks());
}

Trial signalWhileWaking(Random& random) {
    Trial trial = oneDevice(random);
    rescue(trial);
    trial.devices[0].faults.wakeAfter = kNeverWakes;
    return withSignal(trial, random, Stage::Waking, interruptedBeforeBlocks());
}

Trial signalInBlocks(Random& random) {
    return withSignal(oneDevice(random, 4), random, Stage::InBlocks, interruptedInBlocks());
}

Trial signalWhileSaving(Random& random) {
    return withSignal(oneDevice(random), random, Stage::Saving, interruptedAfterImage());
}

/// An ending that has happened is the one reported, also when a signal follows at once: the
/// refusal is in the program's hands from the moment the device sent it.
Trial signalAfterRefusal(Random& random, int fromMs, int toMs) {
    Trial trial = refusedBlock(random);
    const Ending refused = trial.devices[0].ending;
    trial.delay = std::chrono::milliseconds(between(random, fromMs, toMs));
    return withSignal(trial, random, Stage::AfterRefusal, refused);
}

/// While the program still waits the 120 ms for the answer that has come: a stop before the
/// program has read the refusal may be the ending it reports.
Trial signalInReplyWait(Random& random) {
    Trial trial = signalAfterRefusal(random, 0, 60);
    trial.devices[0].otherwise.push_back(interruptedInBlocks());
    return trial;
}

/// Once the program has read the refusal, in the 200 ms before its last reset line.
Trial signalBeforeLastReset(Random& random) {
    return signalAfterRefusal(random, 200, 260);
}

Trial throughSer2net(Random& random) {
    Trial trial = oneDevice(random);
    trial.route = coin(random) ? Route::Raw : Route::Telnet;
    trial.restart = coin(random) ? Restart::BeforeUpload : Restart::None;
    return trial;
}

Trial ser2netRestartedInBlocks(Random& random) {
    Trial trial = oneDevice(random, 4);
    trial.route = coin(random) ? Route::Raw : Route::Telnet;
    trial.restart = Restart::InBlocks;
    trial.devices[0].ending = lostAfterFirstBlock();
    return trial;
}

/// What floods in holds no NAK; nothing is written to the device's memory.
Trial floodingServer(Random& random) {
    Trial trial = oneDevice(random);
    trial.route = Route::Flood;
    trial.options.insert(trial.options.end(), {"--wake-timeout", "2"});
    trial.devices[0].ending = noNak(Advice::Either);
    trial.devices[0].ending.outcomes.push_back("boot_loader_silent");
    return trial;
}

/// Several Dosers at once, each with a fault of its own.
Trial severalAtOnce(Random& random) {
    constexpr Trial (*kEach[])(Random&) = {healthy,         healthy,   refusedBlock, garbageAnswer,
                                           unansweredBlock, unplugged, slowAnswer,   deadFirmware};
    const int devices = coin(random) ? between(random, 2, 4) : between(random, 5, 16);
    Trial trial = oneDevice(random);
    trial.devices.clear();
    for (int i = 0; i < devices; ++i) {
        Trial one = kEach[between(random, 0, std::size(kEach) - 1)](random);
        trial.devices.push_back(one.devices[0]);
        Device& device = trial.devices.back();
        // The image is the run's: a block beyond its end is the last one.
        for (int* block : {&device.faults.nakBlock, &device.faults.silentBlock,
                           &device.faults.garbageBlock, &device.faults.unplugAfterBlock}) {
            *block = std::min(*block, blocksOf(trial.imageBytes));
        }
        if (device.ending.failedBlock > 0) {
            device.ending.failedBlock =
                std::max(device.faults.nakBlock,
                         std::max(device.faults.silentBlock, device.faults.garbageBlock));
        }
    }
    return trial;
}

} // namespace

const std::vector<FaultRow>& uploadFaults() {
    static const std::vector<FaultRow> rows = {
        {"healthy Doser", healthy},
        {"refused block (NAK)", refusedBlock},
        {"unanswered block", unansweredBlock},
        {"garbage answer ('C')", garbageAnswer},
        {"unplugged after a block", unplugged},
        {"dead firmware", deadFirmware},
        {"Rescue mode, late switch", rescueLateSwitch},
        {"Rescue mode, no switch", rescueNoSwitch},
        {"answer slow, in time", slowAnswer},
        {"answer too late", lateAnswer},
        {"noise before NAK", noiseBeforeNak},
        {"EOT answered otherwise", eotAnswer},
        {"image too small", imageTooSmall},
        {"signal at start", signalAtStart},
        {"signal while waking", signalWhileWaking},
        {"signal during blocks", signalInBlocks},
        {"signal while saving", signalWhileSaving},
        {"signal as a block is refused", signalInReplyWait},
        {"signal after a refusal was read", signalBeforeLastReset},
        {"ser2net raw/telnet", throughSer2net},
        {"ser2net restarted mid-upload", ser2netRestartedInBlocks},
        {"flooding server", floodingServer},
        {"several Dosers at once", severalAtOnce},
    };
    return rows;
}

PlugCycle drawPlugCycle(Random& random, std::int32_t imageBytes) {
    switch (between(random, 0, 6)) {
    case 0:
        return {"plug: refused block", Plug::RefusingDoser,
                between(random, 1, blocksOf(imageBytes))};
    case 1:
        return {"plug: chmod while connected", Plug::Chmodded};
    case 2:
    case 3:
        return {"plug: bouncing entry", Plug::Bounce, 0, between(random, 20, 300)};
    case 4:
        return {"plug: no terminal", Plug::NoTerminal};
    case 5:
        return {"plug: plugged in again", Plug::Replugged};
    default:
        return {"plug: healthy Doser", Plug::Doser};
    }
}

StationEnding stationEnding(const PlugCycle& cycle, bool heardBytes) {
    switch (cycle.plug) {
    case Plug::Doser:
    case Plug::Chmodded:
    case Plug::Replugged:
        return {{"updated"}, true, 1}; // once per connection, metadata or not
    case Plug::RefusingDoser:
        return {{"not_acknowledged"}, true, 0};
    case Plug::Bounce:
        // Gone before it could be opened: left out of the tally. Written to and then pulled:
        // a pulled device.
        if (heardBytes) {
            return {{"skipped", "port_error"}, false, 0};
        }
        return {{"skipped"}, false, 0};
    case Plug::NoTerminal:
        return {{"skipped"}, false, 0};
    }
    return {};
}

bool countsAsFailed(const std::string& outcome) {
    return outcome != "updated" && outcome != "skipped";
}

} // namespace soak
