#include "app/CommandLine.h"

#include "app/Language.h"

#include <CLI/CLI.hpp>

namespace app {

namespace {

constexpr int kUsageError = 64; // as zelmflash-cli's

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
                     "Without a display, use zelmflash-cli for the same work.",
                     "zelmflash");
    command.allow_extras(); // Qt's own options, such as -platform or -style
    command.footer("Qt's own options, such as -platform or -style, are passed on to Qt.");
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
    return std::nullopt;
}

} // namespace app
