// zelmflash-cli: the firmware upload and the calibration commands of the window, for scripts and
// production lines. Each command declares its options and help beside its work.
#include "cli/Commands.h"
#include "cli/Program.h"

int main(int argc, char** argv) {
    const std::unique_ptr<cli::Command> commands[] = {
        cli::portsCommand(),
        cli::uploadCommand(),
        cli::stationCommand(),
        cli::calibrateCommand(),
    };
    return cli::runProgram(argc, argv, commands);
}
