/*
 * Reports no signal handler and no descriptor target for any child process.
 */
#include "ChildProcess.h"

bool ChildProcess::showsSignalHandlers() {
    return false;
}

bool ChildProcess::handles(int /*signal*/) const {
    return false;
}

std::vector<std::string> ChildProcess::standardDescriptorTargets() const {
    return {};
}
