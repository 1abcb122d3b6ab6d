#include "cli/PortTexts.h"

#include "cli/Advice.h"
#include "cli/ErrorLine.h"
#include "cli/ExitCode.h"
#include "net/NetAddress.h"
#include "ports/PortChoice.h"
#include "ports/PortInfo.h"
#include "serial/ComError.h"
#include "settings/IniFile.h"

namespace cli {

// Without a stored device the device must be named: the window's own default is a name of
// another system's, which would only fail later with a misleading port error.
std::optional<std::string> storedPort() {
    const std::string path = settings::userSettingsFilePath();
    std::string stored;
    try {
        const settings::IniFile file(path);
        stored = file.ReadString(settings::kSection, settings::kPortKey, "");
    } catch (const std::exception& error) {
        printError(error.what());
        for (const std::string& line : adviceFor(error, hints::Activity::SettingsFile)) {
            printError(line);
        }
        printError("Name the device with --port.");
        return std::nullopt;
    }
    if (stored.empty()) {
        printError("no device is stored in " + path + "; name the device with --port (-p).");
        return std::nullopt;
    }
    return stored;
}

namespace {

/// Whether a network port text is a well-formed address; says why not once, naming the text.
/// Checked before anything is opened: a malformed address is the command line's fault.
bool wellFormedNetAddress(const std::string& text) {
    if (!net::isNetPortText(text)) {
        return true;
    }
    try {
        net::parseNetAddress(text);
        return true;
    } catch (const serial::EComError& error) {
        printError(error.what());
        return false;
    }
}

} // namespace

int resolvePortTexts(const std::vector<std::string>& texts,
                     std::vector<ports::Connection>& connections) {
    std::optional<std::vector<ports::PortInfo>> present;
    for (const std::string& text : texts) {
        if (!wellFormedNetAddress(text)) {
            return kUsage;
        }
        try {
            connections.push_back(ports::connectionFor(text, [&present] {
                if (!present) {
                    present = ports::presentSerialPorts();
                }
                return *present;
            }));
        } catch (const ports::PortChoiceError& error) {
            printError(error.what());
            for (const std::string& line : adviceFor(error, hints::Activity::OpeningPort)) {
                printError(line);
            }
            const bool usbNamesNone = error.kind() == ports::PortTextKind::Usb &&
                                      error.refusal() != ports::PortRefusal::Malformed;
            return usbNamesNone ? kPortError : kUsage;
        }
    }
    return kDone;
}

} // namespace cli
