// zelmflash-cli: the firmware upload and the calibration commands of the window, for scripts and
// production lines. The command line is declared here; the work is in Commands.
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/ExitCode.h"
#include "cli/HelpText.h"
#include "system/Wake.h"
#include "cli/PortListFile.h"
#include "cli/RunParts.h"
#include "system/Console.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>

namespace {

// An unset shell variable gives an empty value: it must never stand for a default, such as a
// calibration nobody asked for.
const CLI::Validator kNotEmpty(
    [](const std::string& value) { return value.empty() ? "must not be empty" : std::string(); },
    "", "NotEmpty");

/// Seconds from low to high; NaN and the infinities compare false everywhere, so they are
/// refused by name.
CLI::Validator finiteSecondsIn(double low, double high) {
    return CLI::Validator(
        [=](const std::string& text) -> std::string {
            double seconds = 0;
            if (!CLI::detail::lexical_cast(text, seconds) || !std::isfinite(seconds) ||
                seconds < low || seconds > high) {
                return "Value " + text + " is not a number of seconds from " +
                       CLI::detail::to_string(low) + " to " + CLI::detail::to_string(high);
            }
            return {};
        },
        "", "Seconds");
}

/// 0, or seconds from low to high.
CLI::Validator zeroOrFiniteSecondsIn(double low, double high) {
    const CLI::Validator seconds = finiteSecondsIn(low, high);
    return CLI::Validator(
        [=](const std::string& text) -> std::string {
            double value = -1;
            if (CLI::detail::lexical_cast(text, value) && value == 0) {
                return {};
            }
            std::string input = text;
            const std::string refusal = seconds(input);
            return refusal.empty() ? refusal : refusal + ", or 0 for no limit";
        },
        "", "Seconds");
}

/// 64 hexadecimal digits, in either case, as the system's hash tool prints them.
const CLI::Validator kSha256Hex(
    [](const std::string& value) {
        const bool hex = value.size() == 64 && std::all_of(value.begin(), value.end(), [](char c) {
                             return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                         });
        return hex ? std::string()
                   : std::string("must be a SHA-256 of 64 hexadecimal digits, as ") +
                         cli::kSystemHelp.sha256Tool + " prints it";
    },
    "", "SHA-256");

/// An address as --base takes it.
const CLI::Validator kAddress(
    [](const std::string& value) {
        return cli::addressOf(value) ? std::string()
                                     : "must be an address of 32 bits, 0x and hexadecimal "
                                       "digits (0x08000000) or decimal";
    },
    "", "Address");

const char kBaseHelp[] =
    "Where the Doser's image begins in the addresses of an Intel HEX or S-record file: the "
    "image is the data from ADDRESS on (0x... or decimal); data below it is refused. Without "
    "it, such a file's data must start at address 0";

const char kRawHelp[] =
    "Send the file's bytes unchanged, as they stand, also when they look like text or a record "
    "file: for the rare image that does (not with --base)";

/// The options that say how the image file is read, for upload and station alike.
template <typename Options>
void declareImageReading(CLI::App* command, Options& options) {
    command->add_option("--base", options.base, kBaseHelp)->type_name("ADDRESS")->check(kAddress);
    command->add_flag("--raw", options.raw, kRawHelp);
}

const char kFastHelp[] =
    "Fast transfer: go on with the next block as soon as the device has acknowledged one, "
    "instead of after the full wait (at most as long). Check a Doser model with it once; if an "
    "upload fails, write the device again without --fast.";

const std::string kExpectSha256Help =
    std::string("Refuse, before any device is touched, an image whose SHA-256 is not HEX (64 "
                "hexadecimal digits, either case, as ") +
    cli::kSystemHelp.sha256Tool +
    " prints it): of the image as sent, the one converted from an Intel HEX or S-record file";

const std::set<std::string_view> kCommands = {"ports", "upload", "station", "calibrate"};

/// "/?" and "-?" ask for the help, as Windows' own programs take them: each becomes --help of
/// the command it stands after. No file is named "?" where Windows keeps files.
void takeQuestionMarksForHelp(int argc, char** argv) {
    static char help[] = "--help";
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (word == "/?" || word == "-?") {
            argv[i] = help;
        }
    }
}

/// The first word that is no option must be a command; CLI11 would only say that one is
/// required, without naming the word it did not know.
bool refusedUnknownCommand(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-' || kCommands.count(argv[1]) > 0) {
        return false;
    }
    std::fprintf(stderr,
                 "zelmflash-cli: unknown command \"%s\"; the commands are ports, upload, station "
                 "and calibrate.\nRun with --help for more information.\n",
                 argv[1]);
    return true;
}

/// An exit code and what it means for one command, or for the program as a whole.
struct ExitCodeText {
    int code;
    std::string text;
};

// What several commands share; each line is one entry, wrapped to the terminal when the help is
// printed.
constexpr const char* kNoBootLoaderText =
    "the boot loader sent no NAK, or did not answer within --wake-timeout";
constexpr const char* kUploadPortErrorText =
    "a port error: the device could not be opened, written or read, or no single present "
    "device has the USB identity that --port names";
constexpr const char* kImageErrorText =
    "the image could not be loaded: missing, unreadable, too large, or of fewer than 11 bytes "
    "(the smallest image the boot loader takes); a record file that is malformed or starts above "
    "address 0 without --base; a file that is plainly no image (ELF, zip, gzip, xz, tar, a "
    "Windows program, PDF, text: --raw sends it all the same); or --expect-sha256 names "
    "another SHA-256";
constexpr const char* kUsageText =
    "a usage error, found before any device is touched (also a malformed socket:// or "
    "rfc2217:// address, more than 512 devices, --port auto with no USB serial adapter present "
    "or several, and no --port with no device stored)";
const std::string kInterruptedText = std::string("interrupted by ") + cli::kSystemHelp.stoppedBy;

const ExitCodeText kProgramExitCodes[] = {
    {cli::kUpdated, "every device updated (or the command did its work)"},
    {cli::kNotAcknowledged,
     "a block was not acknowledged: run again with --rescue and press the device's reset "
     "switch; or, for ports, --help and --version, standard output could not be written"},
    {cli::kNoBootLoader, kNoBootLoaderText},
    {cli::kPortError, kUploadPortErrorText},
    {cli::kImageError, kImageErrorText},
    {cli::kUsage, kUsageText},
    {cli::kInterrupted, kInterruptedText},
};

const ExitCodeText kPortsExitCodes[] = {
    {cli::kDone, "the devices were listed, also when none was found"},
    {cli::kOutputFailed, "standard output could not be written"},
    {cli::kUsage, "a usage error"},
    {cli::kInterrupted, std::string("--wait interrupted by ") + cli::kSystemHelp.stoppedBy},
};

const ExitCodeText kUploadExitCodes[] = {
    {cli::kUpdated, "every device updated"},
    {cli::kNotAcknowledged,
     "a block was not acknowledged: run again with --rescue and press the device's reset "
     "switch; or, for --help, standard output could not be written"},
    {cli::kNoBootLoader, kNoBootLoaderText},
    {cli::kPortError, kUploadPortErrorText},
    {cli::kImageError, kImageErrorText},
    {cli::kUsage, kUsageText},
    {cli::kInterrupted, kInterruptedText},
};

const ExitCodeText kStationExitCodes[] = {
    {cli::kUpdated, "--count devices updated, and no upload failed"},
    {cli::kNotAcknowledged,
     "a block was not acknowledged by a device: run it again with --rescue and press its reset "
     "switch; or, for --help, standard output could not be written"},
    {cli::kNoBootLoader, kNoBootLoaderText},
    {cli::kPortError, "a port error: a device could not be opened, written or read"},
    {cli::kImageError, kImageErrorText},
    {cli::kUsage, "a usage error, found before any device is touched (also a pattern that "
                  "names no folder, a network address, or auto)"},
    {cli::kInterrupted,
     std::string("an upload was interrupted by a second Ctrl-C; or the station was stopped by ") +
         cli::kSystemHelp.stoppedBy + " before --count was reached and no upload failed"},
};

const ExitCodeText kCalibrateExitCodes[] = {
    {cli::kDone, "the command line was sent"},
    {cli::kOutputFailed, "for --help: standard output could not be written"},
    {cli::kPortError, "a port error: the device could not be opened or written, or no single "
                      "present device has the USB identity that --port names"},
    {cli::kUsage, "a usage error, found before the device is touched (also a malformed "
                  "socket:// or rfc2217:// address, --port auto with no USB serial adapter "
                  "present or several, and no --port with no device stored)"},
};

template <std::size_t N>
std::string exitCodesText(const ExitCodeText (&codes)[N], bool severalDevices) {
    std::string text = "Exit codes:";
    for (const ExitCodeText& entry : codes) {
        std::string code = std::to_string(entry.code);
        code.resize(5, ' ');
        text += "\n  " + code + entry.text;
    }
    if (severalDevices) {
        text += "\nWith several devices the exit code is the highest of theirs.";
    }
    return text;
}

// Entries longer than the help is wide are wrapped when it is printed.
const std::string kLocalPortFormsList =
    std::string("Ports (-p):\n") + cli::kSystemHelp.localPortEntry +
    "  usb:VID:PID[:SERIAL]    the USB serial adapter with that identity (see ports)\n"
    "  auto                    the one USB serial adapter present\n"
    "  socket://HOST:PORT      a device behind a serial server such as ser2net, raw bytes over "
    "TCP\n"
    "  rfc2217://HOST:PORT     the same through Telnet with the COM-PORT-OPTION (RFC 2217), "
    "which also sets the server's line to 19200 baud 8N1\n"
    "An IPv6 address goes in brackets: rfc2217://[fd00::20]:3001.\n" +
    cli::kSystemHelp.withoutPort;

/// Lays out the help as CLI11 does, with every text wrapped to the width of the terminal it
/// is read on.
class WrappingFormatter : public CLI::Formatter {
public:
    explicit WrappingFormatter(std::size_t width) : width_(width) {}

    std::string make_option_desc(const CLI::Option* option) const override {
        return cli::wrapText(CLI::Formatter::make_option_desc(option), textWidth());
    }
    std::string make_subcommand(const CLI::App* sub) const override {
        std::stringstream out;
        CLI::detail::format_help(out, sub->get_display_name(true),
                                 cli::wrapText(sub->get_description(), textWidth()),
                                 get_column_width());
        return out.str();
    }
    std::string make_description(const CLI::App* app) const override {
        return cli::wrapText(CLI::Formatter::make_description(app), width_);
    }
    std::string make_footer(const CLI::App* app) const override {
        return cli::wrapText(CLI::Formatter::make_footer(app), width_);
    }

private:
    /// The width of the right-hand column, beside the names.
    std::size_t textWidth() const { return width_ - get_column_width(); }

    std::size_t width_;
};

// The local forms of the port option, shared by the commands that take one.
const std::string kLocalPortForms =
    std::string(cli::kSystemHelp.localPortForm) + "; usb:VID:PID or usb:VID:PID:SERIAL for the USB serial adapter with that "
    "identity (as `zelmflash-cli ports` shows it); or auto for the one USB serial adapter "
    "present";

void declarePorts(CLI::App& app, cli::PortsOptions& options) {
    CLI::App* ports = app.add_subcommand(
        "ports", "List the serial devices found, with what the system knows of each.");
    ports->description(cli::kSystemHelp.portsDescription);
    ports->add_flag("--json", options.json,
                    "Print a JSON array, one object per device: path, description, manufacturer, "
                    "serial_number, usb_id (\"0403:6001\"), port_text (\"usb:0403:6001:SERIAL\"); "
                    "null where unknown");
    ports->add_flag("--wait", options.wait,
                    "Wait until a serial device is plugged in, then list only the new one");
    ports->footer(std::string(cli::kSystemHelp.portsExample) + "\n\n" + exitCodesText(kPortsExitCodes, false));
    ports->callback([&options] { throw CLI::RuntimeError(cli::listPorts(options)); });
}

void declareUpload(CLI::App& app, cli::UploadOptions& options) {
    CLI::App* upload =
        app.add_subcommand("upload", "Write a firmware image into one Doser or several at once.");
    upload->description(
        "Write IMAGE (raw bytes, at most 255999) into the Doser on each --port, all at once. "
        "Each upload asks the running firmware to reset into its boot loader, wakes the boot "
        "loader until it answers, waits for its NAK and sends the image in 128-byte blocks, each "
        "acknowledged by the device. The settings file (" +
        std::string(cli::kSystemHelp.settingsFile) + ") is only read.");
    upload->add_option("IMAGE", options.image, "The firmware image file")
        ->required()
        ->check(kNotEmpty);
    upload
        ->add_option("-p,--port", options.ports,
                     "Serial device of a Doser: " + kLocalPortForms +
                         "; or socket://HOST:PORT or rfc2217://HOST:PORT for one behind a serial "
                         "server. Repeat for several devices at once, at most 512; @FILE names "
                         "the ports FILE lists, one a line (# starts a comment). Default: " +
                         cli::kSystemHelp.storedDevice)
        ->check(kNotEmpty)
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    upload->add_flag("--rescue", options.rescue,
                     "Rescue mode, for a device whose firmware no longer answers: no reset "
                     "request, and the blocks are sent without waiting for the NAK. Start the "
                     "upload, then press the device's reset switch.");
    upload->add_flag("--fast", options.fast, kFastHelp);
    upload
        ->add_option("--wake-timeout", options.wakeTimeoutSeconds,
                     "Give up when the boot loader has not answered after SECONDS (default: 60; "
                     "0 waits for good, as the window does). After 10 s of silence the upload "
                     "says what to check, the port first when nothing answered the reset "
                     "request either.")
        ->type_name("SECONDS")
        ->check(zeroOrFiniteSecondsIn(0.1, 86400.0)); // a day: long enough for anyone at the switch
    upload
        ->add_option("--trace", options.trace,
                     "Record every byte written and read on each port in FILE, for support")
        ->type_name("FILE")
        ->check(kNotEmpty);
    upload->add_flag("-q,--quiet", options.quiet, "Print only the outcome");
    upload->add_flag("--json", options.json,
                     "Print JSON Lines on standard output: the events of each upload and its "
                     "final record; the human lines go to standard error");
    upload
        ->add_option("--log", options.log,
                     "Append each device's final record, one JSON line, to FILE; safe for "
                     "several programs appending at once")
        ->type_name("FILE")
        ->check(kNotEmpty);
    upload->add_option("--expect-sha256", options.expectSha256, kExpectSha256Help)
        ->type_name("HEX")
        ->check(kSha256Hex);
    declareImageReading(upload, options);
    upload->footer(kLocalPortFormsList + "\n" + cli::kSystemHelp.uploadExample + "\n\n" +
                   exitCodesText(kUploadExitCodes, true));
    upload->callback([&options] {
        if (!cli::expandPortLists(options.ports)) {
            throw CLI::RuntimeError(cli::kUsage);
        }
        throw CLI::RuntimeError(cli::upload(options));
    });
}

void declareStation(CLI::App& app, cli::StationOptions& options) {
    CLI::App* station = app.add_subcommand(
        "station", "Watch for Dosers and write a firmware image into each one as it appears.");
    station->description(
        "A production line: watch the devices that the patterns of -p name and write IMAGE "
        "into every Doser that appears there, once while it stays connected; unplugged and "
        "plugged in again, it is written again. Several devices are written at once. On a "
        "terminal a tally (flashed, failed, running) heads a live line per device; elsewhere "
        "plain lines. Ends on Ctrl-C or after --count updated devices, with a summary.");
    station->add_option("IMAGE", options.image, "The firmware image file")
        ->required()
        ->check(kNotEmpty);
    station
        ->add_option("-p,--port", options.patterns,
                     std::string("The devices to watch: ") + cli::kSystemHelp.stationPatterns +
                         "; or usb:VID:PID or usb:VID:PID:SERIAL for the USB serial adapters with that "
                     "identity. Repeat for several patterns; @FILE names the patterns FILE lists, "
                     "one a line (# starts a comment). A device that two patterns name is one "
                     "device")
        ->required()
        ->check(kNotEmpty)
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    station
        ->add_option("--count", options.count,
                     "Stop watching once N devices are updated, let the uploads that run finish, "
                     "and end (default: until Ctrl-C)")
        ->type_name("N")
        ->check(CLI::Range(1, std::numeric_limits<int>::max()));
    station->add_flag("--rescue", options.rescue,
                      "Rescue mode for every device: no reset request, and the blocks are sent "
                      "without waiting for the NAK; press each device's reset switch once it is "
                      "plugged in.");
    station->add_flag("--fast", options.fast, kFastHelp);
    station
        ->add_option("--wake-timeout", options.wakeTimeoutSeconds,
                     "Give up on a device whose boot loader has not answered after SECONDS "
                     "(default: 60; 0 waits for good)")
        ->type_name("SECONDS")
        ->check(zeroOrFiniteSecondsIn(0.1, 86400.0));
    station->add_option("--expect-sha256", options.expectSha256, kExpectSha256Help)
        ->type_name("HEX")
        ->check(kSha256Hex);
    declareImageReading(station, options);
    station->add_flag("-q,--quiet", options.quiet,
                      "Print only each device's outcome and the summary");
    station->add_flag("--json", options.json,
                      "Print JSON Lines on standard output: the events of each upload, its final "
                      "record, and at the end a record of type station with the tally; the "
                      "human lines go to standard error");
    station
        ->add_option("--log", options.log,
                     "Append each device's final record, one JSON line, to FILE; safe for "
                     "several programs appending at once")
        ->type_name("FILE")
        ->check(kNotEmpty);
    station->footer(std::string(cli::kSystemHelp.stationExample) + "\n\n" +
                    exitCodesText(kStationExitCodes, true));
    station->callback([&options] {
        if (!cli::expandPortLists(options.patterns)) {
            throw CLI::RuntimeError(cli::kUsage);
        }
        throw CLI::RuntimeError(cli::station(options));
    });
}

void declareCalibrate(CLI::App& app, cli::CalibrateOptions& options) {
    CLI::App* calibrate = app.add_subcommand(
        "calibrate", "Send a Doser the command that calibrates a pH probe channel.");
    calibrate->description(
        "Send the calibration command line of one probe channel at one reference point "
        "(#150 to #153 followed by CR) and return; the device's answer is not read.");
    calibrate
        ->add_option("-p,--port", options.port,
                     "Serial device of the Doser: " + kLocalPortForms +
                         "; or socket://HOST:PORT or rfc2217://HOST:PORT (default: " +
                         cli::kSystemHelp.storedDevice + ")")
        ->check(kNotEmpty);
    calibrate->add_option("--channel", options.channel, "Probe channel")
        ->required()
        ->check(kNotEmpty)
        ->check(CLI::IsMember({1, 2}));
    calibrate->add_option("--ph", options.ph, "Reference point: the pH of the buffer solution")
        ->required()
        ->check(kNotEmpty)
        ->check(CLI::IsMember({7, 9}));
    calibrate->add_flag("--json", options.json,
                        "Print the final record as a JSON line on standard output; the human "
                        "lines go to standard error");
    calibrate->footer(kLocalPortFormsList + "\n\n" + cli::kSystemHelp.calibrateExample + "\n\n" +
                      exitCodesText(kCalibrateExitCodes, false));
    calibrate->callback([&options] { throw CLI::RuntimeError(cli::calibrate(options)); });
}

} // namespace

int main(int argc, char** argv) {
    // A closed standard stream would otherwise lend its number to the record log or the trace,
    // and the text for people would go into it.
    sys::keepStandardDescriptorsTaken();
    // A reader that goes away (| head) must not end an upload half way: output stops, the
    // upload goes on, and the exit code is the upload's.
    sys::ignoreBrokenPipes();
    sys::prepareStandardStreams();
    takeQuestionMarksForHelp(argc, argv);
    if (refusedUnknownCommand(argc, argv)) {
        return cli::kUsage;
    }
    const std::size_t helpWidth =
        std::max<std::size_t>(cli::kNarrowestHelpWidth,
                              static_cast<std::size_t>(cli::terminalWidth(sys::kStandardOutput)));
    CLI::App app("Write firmware into Zelmaris Dosers and calibrate their pH probes.",
                 "zelmflash-cli");
    app.formatter(std::make_shared<WrappingFormatter>(helpWidth)); // the commands inherit it
    app.set_version_flag("--version", ZELMFLASH_VERSION);
    app.require_subcommand(1);
    // One syntax on every system, as the help shows it: on Windows too, "/x" is a file's path,
    // never an option.
    app.allow_windows_style_options(false);
    app.footer(cli::kSystemHelp.programIntro + exitCodesText(kProgramExitCodes, true));
    cli::PortsOptions portsOptions;
    declarePorts(app, portsOptions);
    cli::UploadOptions uploadOptions;
    declareUpload(app, uploadOptions);
    cli::StationOptions stationOptions;
    declareStation(app, stationOptions);
    cli::CalibrateOptions calibrateOptions;
    declareCalibrate(app, calibrateOptions);

    int code = cli::kDone;
    bool devicesTouched = false;
    try {
        app.parse(argc, argv);
    } catch (const CLI::RuntimeError& finished) {
        code = finished.get_exit_code(); // a command ran; this is its exit code
        devicesTouched = !app.got_subcommand("ports");
    } catch (const CLI::ParseError& error) {
        const int printed = app.exit(error); // help, version, or the usage error's message
        code = printed == 0 ? cli::kDone : cli::kUsage;
    }
    return cli::checkStandardOutput(code, devicesTouched);
}
