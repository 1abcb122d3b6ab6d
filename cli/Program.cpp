#include "cli/Program.h"

#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/ErrorLine.h"
#include "cli/ExitCode.h"
#include "cli/HelpText.h"
#include "cli/UploadRun.h"
#include "system/Console.h"
#include "system/Files.h"
#include "system/Wake.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sstream>
#include <string_view>

namespace cli {

namespace {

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

/// "ports, upload, station and calibrate".
std::string commandNames(std::span<const std::unique_ptr<Command>> commands) {
    std::string names;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        names += (i == 0 ? "" : i + 1 == commands.size() ? " and " : ", ") + commands[i]->name();
    }
    return names;
}

/// The first word that is no option must be a command; CLI11 would only say that one is
/// required, without naming the word it did not know.
bool refusedUnknownCommand(int argc, char** argv,
                           std::span<const std::unique_ptr<Command>> commands) {
    if (argc < 2 || argv[1][0] == '-' ||
        std::any_of(commands.begin(), commands.end(), [&](const std::unique_ptr<Command>& command) {
            return command->name() == argv[1];
        })) {
        return false;
    }
    std::fprintf(stderr,
                 "zelmflash-cli: unknown command \"%s\"; the commands are %s.\nRun with --help "
                 "for more information.\n",
                 argv[1], commandNames(commands).c_str());
    return true;
}

/// Lays out the help as CLI11 does, with every text wrapped to the width of the terminal it
/// is read on.
class WrappingFormatter : public CLI::Formatter {
public:
    explicit WrappingFormatter(std::size_t width) : width_(width) {}

    std::string make_option_desc(const CLI::Option* option) const override {
        return wrapText(CLI::Formatter::make_option_desc(option), textWidth());
    }
    std::string make_subcommand(const CLI::App* sub) const override {
        std::stringstream out;
        CLI::detail::format_help(out, sub->get_display_name(true),
                                 wrapText(sub->get_description(), textWidth()), get_column_width());
        return out.str();
    }
    std::string make_description(const CLI::App* app) const override {
        return wrapText(CLI::Formatter::make_description(app), width_);
    }
    std::string make_footer(const CLI::App* app) const override {
        return wrapText(CLI::Formatter::make_footer(app), width_);
    }

private:
    /// The width of the right-hand column, beside the names.
    std::size_t textWidth() const { return width_ - get_column_width(); }

    std::size_t width_;
};

/// Flushes standard output and says on standard error when it could not be written. A command
/// that only prints then fails (kOutputFailed); one that reached devices keeps code, since
/// their outcome is what a script needs to know.
int checkStandardOutput(int code, bool devicesTouched) {
    std::string reason;
    if (std::fflush(stdout) != 0) {
        reason = ": " + sys::fileErrorText(errno);
    } else if (!std::ferror(stdout)) {
        return code;
    }
    printError("cannot write standard output" + reason);
    return devicesTouched ? code : kOutputFailed;
}

} // namespace

int runProgram(int argc, char** argv, std::span<const std::unique_ptr<Command>> commands) {
    // A closed standard stream would otherwise lend its number to the record log or the trace,
    // and the text for people would go into it.
    sys::keepStandardDescriptorsTaken();
    // A reader that goes away (| head) must not end an upload half way: output stops, the
    // upload goes on, and the exit code is the upload's.
    sys::ignoreBrokenPipes();
    sys::prepareStandardStreams();
    takeQuestionMarksForHelp(argc, argv);
    if (refusedUnknownCommand(argc, argv, commands)) {
        return kUsage;
    }
    const std::size_t helpWidth = std::max<std::size_t>(
        kNarrowestHelpWidth, static_cast<std::size_t>(terminalWidth(sys::kStandardOutput)));
    CLI::App app("Write firmware into Zelmaris Dosers and calibrate their pH probes.",
                 "zelmflash-cli");
    app.formatter(std::make_shared<WrappingFormatter>(helpWidth)); // the commands inherit it
    app.set_version_flag("--version", ZELMFLASH_VERSION);
    app.require_subcommand(1);
    // One syntax on every system, as the help shows it: on Windows too, "/x" is a file's path,
    // never an option.
    app.allow_windows_style_options(false);
    app.footer(kSystemHelp.programIntro +
               exitCodesText(uploadExitCodes("every device updated (or the command did its work)",
                                             "ports, --help and --version"),
                             true));
    for (const std::unique_ptr<Command>& command : commands) {
        command->declare(app);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int printed = app.exit(error); // help, version, or the usage error's message
        return checkStandardOutput(printed == 0 ? kDone : kUsage, false);
    }
    for (const std::unique_ptr<Command>& command : commands) {
        if (app.got_subcommand(command->name())) {
            return checkStandardOutput(command->run(), command->reachesDevices());
        }
    }
    return kUsage; // unreachable: the command line names one command
}

} // namespace cli
