#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <string>

namespace cli {

/// One command of zelmflash-cli: it declares its options and its help on the program's command
/// line, beside the work it does with them, and ends in the program's exit code.
class Command {
public:
    virtual ~Command() = default;

    /// The word that names it on the command line: "upload".
    virtual std::string name() const = 0;
    /// Adds the command, with its options and help, to the program's command line.
    virtual void declare(CLI::App& program) = 0;
    /// Does the work once the command line has been read; returns the exit code (ExitCode).
    virtual int run() = 0;
    /// Whether the work reaches devices: then their outcome is what a script needs to know, and
    /// a standard output that could not be written leaves the exit code as it is.
    virtual bool reachesDevices() const = 0;
};

/// What a command is made of, in the file of its work.
template <typename Options> struct CommandParts {
    const char* name;
    /// Its line in the program's help.
    const char* summary;
    /// Declares the options into options, and the help, on the command.
    void (*declare)(CLI::App& command, Options& options);
    int (*run)(Options& options);
    bool reachesDevices = true;
};

/// The command of parts, holding the options it reads.
template <typename Options>
std::unique_ptr<Command> makeCommand(const CommandParts<Options>& parts) {
    class Made final : public Command {
    public:
        explicit Made(const CommandParts<Options>& parts) : parts_(parts) {}
        std::string name() const override { return parts_.name; }
        void declare(CLI::App& program) override {
            parts_.declare(*program.add_subcommand(parts_.name, parts_.summary), options_);
        }
        int run() override { return parts_.run(options_); }
        bool reachesDevices() const override { return parts_.reachesDevices; }

    private:
        CommandParts<Options> parts_;
        Options options_;
    };
    return std::make_unique<Made>(parts);
}

} // namespace cli
