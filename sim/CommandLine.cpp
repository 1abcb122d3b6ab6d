/*
 * Binds the simulator's command-line options to fields of a ProgramSettings owned by the caller;
 * the fields change only when app is parsed. The validators built in the unnamed namespace run
 * during that parse and return an empty string to accept a value or a message to refuse it. Most
 * only judge the text, but byteText also rewrites it, so escapes are already bytes when they reach
 * the settings. The options keep references, not copies, so settings must outlive the parsing of
 * app.
 */
#include "sim/CommandLine.h"

#include "sim/DeviceLink.h"
#include "sim/Transcript.h"

#include <CLI/CLI.hpp>
#include <limits>
#include <stdexcept>

namespace sim {

namespace {

/// Turns the text of --noise into its bytes, or explains why it cannot.
CLI::Validator byteText() {
    // Attach this with transform(), not check(): CLI11 discards changes made under check(), and
    // the escapes would be stored as typed.
    return CLI::Validator(
        [](std::string& text) {
            // CLI11 turns a returned message into a usage error, whereas an invalid_argument that
            // escaped from here would pass through the parser as a bare exception.
            try {
                text = decodeByteText(text);
                return std::string();
            } catch (const std::invalid_argument& error) {
                return std::string(error.what());
            }
        },
        "", "byte text");
}

/// Refuses a --link path whose present occupant is not the simulator's to replace.
CLI::Validator replaceableLink() {
    // Runs while parsing, so a bad path is reported as a usage error; DeviceLink's constructor
    // asks refusal() again when the link is made, as the place may have changed by then.
    return CLI::Validator([](std::string& path) { return DeviceLink::refusal(path); }, "",
                          "replaceable link");
}

/// Refuses an --out path that no upload could be saved at, before any upload is taken.
CLI::Validator savableUploadFile() {
    return CLI::Validator([](std::string& path) { return uploadFileRefusal(path); }, "",
                          "upload file");
}

/// A count from 1; CLI11's own positive-number check names the largest double in its message.
const CLI::Range kCountFromOne(1, std::numeric_limits<int>::max());

// The option writes into block through the reference. An option that is not given leaves the field
// at 0, which names no block; the range check refuses an explicit 0.
void addBlockFault(CLI::App& app, const char* name, int& block, const char* help) {
    app.add_option(name, block, help)->type_name("N")->check(kCountFromOne);
}

} // namespace

void addOptions(CLI::App& app, ProgramSettings& settings) {
    // A reference into settings, not a copy: the options below write through it after this
    // function has returned.
    Faults& faults = settings.device.faults;
    app.description(
        "Plays a Zelmaris Doser on a pseudo-terminal until Ctrl-C: its running firmware takes "
        "command lines and resets into its boot loader on #100, which takes a firmware upload. "
        "Prints the device's path on the first line, then what happens.");
    app.add_option("--link", settings.linkPath,
                   "Also make a symbolic link at PATH to the device, removed on exit; an older "
                   "link there is replaced only if it leads nowhere or to a pseudo-terminal")
        ->type_name("PATH")
        ->check(replaceableLink());
    app.add_option("--out", settings.outPath,
                   "Write the bytes of each upload that ends with EOT, filler included, to FILE, "
                   "which must be a regular file or not exist yet")
        ->type_name("FILE")
        ->check(savableUploadFile());
    app.add_option("--log", settings.logPath,
                   "Write the transcript to FILE, one line per event; more than " +
                       std::to_string(PacedLines::kLinesPerKindPerSecond) +
                       " of a kind in a second are counted in one line")
        ->type_name("FILE");
    app.add_option("--baud", settings.device.baud,
                   "Deliver bytes in both directions no faster than an 8N1 line at RATE baud, "
                   "e.g. 19200 (default: at once)")
        ->type_name("RATE")
        ->check(CLI::Range(1, 4'000'000));
    // The block faults can be combined. When several name the same block, the device lets
    // unplugging win, then silence, then garbage, then NAK.
    addBlockFault(app, "--nak-block", faults.nakBlock,
                  "Answer block N (counted from 1 in each upload) with NAK");
    addBlockFault(app, "--silent-block", faults.silentBlock, "Leave block N unanswered");
    addBlockFault(app, "--garbage-block", faults.garbageBlock,
                  "Answer block N with 'C', neither ACK nor NAK");
    addBlockFault(app, "--unplug-after-block", faults.unplugAfterBlock,
                  "Close the pseudo-terminal once block N has arrived, as a pulled cable, and "
                  "exit");
    app.add_flag("--no-firmware", faults.noFirmware,
                 "The firmware is dead: only the boot loader runs, as after a failed upload, "
                 "until an upload succeeds; the reset command goes unanswered");
    // Left out, the field stays 0 and the device's mode alone decides whether a wake byte is
    // answered.
    app.add_option("--wake-after", faults.wakeAfter,
                   "Answer only the Nth wake byte in a row and later ones, as when the reset "
                   "switch is pressed late (the press starts the boot loader)")
        ->type_name("N")
        ->check(kCountFromOne);
    // The number is parsed as an int and converted here, since the field is a chrono duration.
    // Capturing faults by reference stays valid after the return because it refers to the object
    // inside settings, not to a local.
    app.add_option_function<int>(
           "--reply-after-ms",
           [&faults](const int& ms) { faults.replyAfter = std::chrono::milliseconds(ms); },
           "Answer each block MS milliseconds after its last byte")
        ->type_name("MS")
        ->check(CLI::Range(0, 60'000));
    CLI::Option* eotReply =
        app.add_option("--eot-reply", faults.eotReply,
                       "Answer EOT with BYTE instead of ACK: one character, or \\xHH for any byte")
            ->type_name("BYTE")
            ->transform(byteText())
            ->check(CLI::Validator(
                [](const std::string& bytes) {
                    return bytes.size() == 1 ? std::string() : "expected exactly one byte";
                },
                "", "one byte"));
    app.add_flag_callback(
           "--silent-eot", [&faults] { faults.eotReply.clear(); },
           "Leave EOT unanswered, as a device that hangs while it saves the upload")
        ->excludes(eotReply);
    // The length is not limited, and a zero byte is kept: \x00A becomes two bytes, 0x00 and 'A'.
    app.add_option("--noise", faults.noise,
                   "Send BYTES before the NAK that answers a wake byte; \\xHH stands for any "
                   "byte, \\\\ for a backslash")
        ->type_name("BYTES")
        ->transform(byteText());
}

} // namespace sim
