#include "app/CommandLine.h"

#include "app/Language.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <iostream>
#include <memory>
#include <string_view>

namespace app {

namespace {

constexpr int kUsageError = 64; // as zelmflash-cli's

// The options Qt's application objects and its X11 platform take out of the command line,
// written with one dash or two; everything else that looks like an option is a mistake here.
constexpr std::array<std::string_view, 17> kQtOptionsWithValue = {
    "platform",        "platformpluginpath",
    "platformtheme",   "plugin",
    "qwindowgeometry", "geometry",
    "qwindowtitle",    "title",
    "qwindowicon",     "icon",
    "session",         "style",
    "stylesheet",      "qmljsdebugger",
    "display",         "name",
    "visual"};
constexpr std::array<std::string_view, 7> kQtFlags = {
    "reverse", "testability", "widgetcount", "qdevel", "qdebug", "nograb", "dograb"};
// The value joined to the name, and the process serial number macOS's Finder once passed.
constexpr std::array<std::string_view, 4> kQtPrefixes = {
    "style=", "stylesheet=", "qmljsdebugger=", "psn_"};

template <std::size_t N>
bool isAny(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool startsWithAny(std::string_view name) {
    return std::any_of(kQtPrefixes.begin(), kQtPrefixes.end(),
                       [name](std::string_view prefix) { return name.starts_with(prefix); });
}

/// The arguments left over by the window's own options, told apart: the first option Qt does
/// not know either, and the ones that are no options (the values of Qt's options aside).
struct LeftOver {
    std::optional<std::string> unknownOption;
    std::vector<std::string> files;
};

LeftOver sortLeftOver(const std::vector<std::string>& leftOver) {
    LeftOver sorted;
    for (std::size_t i = 0; i < leftOver.size(); ++i) {
        const std::string& argument = leftOver[i];
        if (argument.size() < 2 || argument.front() != '-') {
            sorted.files.push_back(argument);
            continue;
        }
        std::string_view name = argument;
        name.remove_prefix(name.starts_with("--") ? 2 : 1);
        if (isAny(name, kQtOptionsWithValue)) {
            ++i; // its value
        } else if (!isAny(name, kQtFlags) && !startsWithAny(name) && !sorted.unknownOption) {
            sorted.unknownOption = argument;
        }
    }
    return sorted;
}

/// One line, as zelmflash-cli's usage errors: what is wrong and where the options are listed.
std::string usageLine(const std::string& problem) {
    return "zelmflash: " + problem + "; zelmflash --help lists the options\n";
}

/// The file is taken from what is left over, not by a positional of the parser's own, which would
/// also take the values of Qt's options; the usage line names it all the same.
class UsageWithFile : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App* app, std::string name) const override {
        std::string usage = CLI::Formatter::make_usage(app, std::move(name));
        const std::size_t end = usage.find_last_not_of('\n') + 1;
        return usage.insert(end, " [FILE]");
    }
};

std::vector<std::string> languageCodes() {
    std::vector<std::string> codes;
    for (const QString& language : languages()) {
        codes.push_back(language.toStdString());
    }
    return codes;
}

std::string languageList() {
    return languages().join(QStringLiteral(", ")).toStdString();
}

} // namespace

std::optional<int> parseCommandLine(int argc, char** argv, Options& options) {
    CLI::App command("ZelmFlash, the Firmware Uploader: writes a firmware image into a Zelmaris "
                     "Doser over a serial line and calibrates its pH probes.\n"
                     "FILE, a firmware image, is loaded at start as \"Open file...\" would.\n"
                     "Without a display, use zelmflash-cli for the same work.",
                     "zelmflash");
    command.formatter(std::make_shared<UsageWithFile>());
    command.allow_extras(); // Qt's own options, such as -platform or -style, checked below
    command.footer("Qt's own options, such as -platform or -style, are passed on to Qt.");
    command.failure_message(
        [](const CLI::App*, const CLI::Error& error) { return usageLine(error.what()); });
    command.set_version_flag("--version", ZELMFLASH_VERSION);
    command
        .add_option("--lang", options.language,
                    "the window's language: " + languageList() + " (default: the system's)")
        ->option_text("LANGUAGE")
        ->check(CLI::IsMember(languageCodes()));
    try {
        command.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return command.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return command.exit(version);
    } catch (const CLI::ParseError& error) {
        command.exit(error);
        return kUsageError;
    }
    const LeftOver leftOver = sortLeftOver(command.remaining());
    if (leftOver.unknownOption) {
        std::cerr << usageLine("unknown option " + *leftOver.unknownOption) << std::flush;
        return kUsageError;
    }
    if (leftOver.files.size() > 1) {
        std::cerr << usageLine("one FILE at most, not " + std::to_string(leftOver.files.size()))
                  << std::flush;
        return kUsageError;
    }
    if (!leftOver.files.empty()) {
        options.file = leftOver.files.front();
    }
    return std::nullopt;
}

} // namespace app
