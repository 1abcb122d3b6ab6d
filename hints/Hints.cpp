/*
 * Turns a caught exception into text for the user: hintsFor gives lines of advice, causeSummary a
 * single clause naming the cause. Both find the exception's type by dynamic_cast, and for port
 * errors both test in the same order: port not open, then a port behind a network server, then the
 * failed operation and the kind of its error code. Advice and cause are built by separate,
 * parallel branches, so a newly handled error kind needs an entry in each. What differs between
 * programs comes in through FrontEnd; no state is kept between calls, and an empty result means
 * there is nothing to advise.
 */
#include "hints/Hints.h"

#include "hints/PermissionHints.h"
#include "net/NetAddress.h"
#include "ports/PortChoice.h"
#include "serial/ComError.h"
#include "settings/IniFile.h"
#include "system/SystemText.h"
#include "text/Translate.h"
#include "text/Visible.h"

#include <QString>
#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace hints {

namespace {

using serial::EComError;
using serial::PortOperation;
using sys::ErrorKind;
using Lines = std::vector<std::string>;

// The list is taken from the front end when the hint is made, not when the opening failed, so a
// device plugged in again meanwhile can already appear in it.
Lines missingDeviceHints(const FrontEnd& frontEnd) {
    Lines lines = {
        text::translate("Hints", "The device is not connected, or its name has changed.")};
    const std::vector<ports::PortInfo> present = frontEnd.presentPorts();
    // Returns early so that the heading below never stands over an empty list.
    if (present.empty()) {
        lines.push_back(text::translate("Hints", "No serial device is present now."));
        return lines;
    }
    lines.push_back(text::translate("Hints", "Serial devices present now:"));
    for (const ports::PortInfo& port : present) {
        lines.push_back("    " + port.path);
    }
    return lines;
}

// Covers a local device that could not be opened, chosen by the kind of the error code. Kinds
// without advice give an empty list, which portHints passes on without adding its "Device:" line.
Lines openingHints(const EComError& error, const FrontEnd& frontEnd) {
    switch (sys::errorKind(error.ErrorCode)) {
    case ErrorKind::AccessDenied:
        return permissionHints(error.deviceName);
    case ErrorKind::NoSuchDevice:
        return missingDeviceHints(frontEnd);
    case ErrorKind::InUse: {
        Lines lines = {text::translate(
            "Hints", "It is in use by another program; close that program and try again.")};
        // Whatever inUseHints can add about this device follows the general sentence; if it
        // returns nothing, that sentence stands alone.
        const Lines held = inUseHints(error.deviceName);
        lines.insert(lines.end(), held.begin(), held.end());
        return lines;
    }
    case ErrorKind::NotSerialDevice:
        return {text::translate("Hints", "This is not a serial device; choose another one.")};
    default:
        return {};
    }
}

// Stands apart from NoSuchDevice, which openingHints handles. portHints asks this only after its
// Open branch, so the advice that follows speaks of a device lost after opening, not of one that
// was never found.
bool deviceVanished(const EComError& error) {
    return sys::errorKind(error.ErrorCode) == ErrorKind::DeviceGone;
}

// The counterpart of deviceVanished for a port behind a server. The meaning depends on when it
// happens, so the callers combine it with the operation: while opening, the server hung up at
// once; later, a working connection was lost.
bool connectionEnded(const EComError& error) {
    return sys::errorKind(error.ErrorCode) == ErrorKind::ConnectionEnded;
}

// Reached only for a failed Open whose server gave no refusal of its own. An empty result also
// keeps serverHints from appending its "Then ..." line.
Lines connectingHints(const EComError& error, const net::NetAddress& address) {
    switch (sys::errorKind(error.ErrorCode)) {
    case ErrorKind::ConnectionRefused:
        return {text::fill(text::translate("Hints", "The server refused the connection: is ser2net "
                                                    "running on %1, and is %2 its port for this "
                                                    "device?"),
                           {address.host, std::to_string(address.port)})};
    case ErrorKind::TimedOut:
        return {text::fill(text::translate("Hints", "%1 did not answer: is the server switched on, "
                                                    "and can this computer reach it (network, "
                                                    "firewall)?"),
                           {address.host})};
    case ErrorKind::Unreachable:
        return {text::fill(
            text::translate("Hints", "%1 cannot be reached from this computer: check the network."),
            {address.host})};
    default:
        break;
    }
    if (connectionEnded(error)) {
        return {text::translate("Hints", "The server ended the connection at once: another "
                                         "program may be connected to this port (ser2net admits "
                                         "one connection at a time). Close it and try again.")};
    }
    return {};
}

// A plain substring search that ignores case: "Port already IN USE" matches "in use". An empty
// text matches none of the phrases used here, so the caller falls through to its general answer.
bool saysAnyOf(const std::string& said, std::initializer_list<const char*> phrases) {
    const QString text = QString::fromStdString(said);
    return std::any_of(phrases.begin(), phrases.end(), [&text](const char* phrase) {
        return text.contains(QLatin1String(phrase), Qt::CaseInsensitive);
    });
}

/// What the server's own words, as ser2net says them, ask the user to do.
std::string serverWordsHint(const std::string& said) {
    // Tested before the failure phrases, so a text that holds both, such as "open failure: device
    // busy", gets the advice to close the other program, not the one about the server's
    // configuration.
    if (saysAnyOf(said, {"in use", "busy"})) {
        return text::translate("Hints", "Another program is connected to this port of the "
                                        "server (ser2net admits one connection at a time). "
                                        "Close it and try again.");
    }
    if (saysAnyOf(said, {"open failure", "not found", "no such"})) {
        return text::translate("Hints", "The server cannot open its serial device: check that "
                                        "the device is plugged into the server and that the "
                                        "server's configuration names it.");
    }
    // The wording says "above", so it makes sense only where the hints are shown beneath a message
    // that quotes the server's text.
    return text::translate("Hints", "The server turned the connection away; its words above "
                                    "say why.");
}

/// The server answered, but not as the port text expects.
Lines refusalHints(const EComError& error, const net::NetAddress& address) {
    const std::string endpoint = net::endpointText(address);
    switch (error.refusal) {
    case serial::ServerRefusal::TurnedAway:
        return {serverWordsHint(error.serverText),
                text::translate("Hints", "Nothing was sent to the device.")};
    case serial::ServerRefusal::RawPort:
        return {text::fill(text::translate("Hints", "This port of the server passes raw bytes: "
                                                    "name it socket://%1. Nothing was sent to "
                                                    "the device."),
                           {endpoint})};
    case serial::ServerRefusal::TelnetPort:
        return {text::fill(text::translate("Hints", "This port of the server speaks Telnet "
                                                    "(RFC 2217): name it rfc2217://%1. Nothing "
                                                    "was sent to the device."),
                           {endpoint})};
    // serverHints calls this only for a refusal other than None; the case keeps the switch
    // complete and leads to the empty list.
    case serial::ServerRefusal::None:
        break;
    }
    return {};
}

/// A device behind a serial server: the fault is the network's or the server's.
Lines serverHints(const EComError& error, Activity activity, const FrontEnd& frontEnd) {
    net::NetAddress address;
    try {
        address = net::parseNetAddress(error.deviceName);
    } catch (const EComError&) {
        return {}; // the message already shows the form the text should have
    }
    // Comes before the tests of the operation: a refusal tells more than the error code does, and
    // if it were raised while opening, the Open branch would return first and lose it.
    if (error.refusal != serial::ServerRefusal::None) {
        return refusalHints(error, address);
    }
    if (error.operation == PortOperation::Resolve) {
        return {text::fill(text::translate("Hints", "Check the host name %1, or give the "
                                                    "server's IP address."),
                           {address.host})};
    }
    // Returns even when there is no advice, so the tests for an ended connection below concern
    // only connections that were already open.
    if (error.operation == PortOperation::Open) {
        Lines lines = connectingHints(error, address);
        // The extra step is added only if there is advice for it to follow and the program has
        // steps to name. The steps are set into the middle of a sentence, so they must read as a
        // phrase without a full stop: "click Connect" gives "Then click Connect."
        if (activity == Activity::Calibration && !lines.empty() &&
            !frontEnd.reconnectSteps.empty()) {
            lines.push_back(
                text::fill(text::translate("Hints", "Then %1."), {frontEnd.reconnectSteps}));
        }
        return lines;
    }
    const std::string endpoint = net::endpointText(address);
    // Must precede the general case below, which would otherwise also catch an upload and leave
    // out the Rescue mode line.
    if (connectionEnded(error) && activity == Activity::Upload) {
        return {text::fill(text::translate("Hints", "The connection to %1 ended during the "
                                                    "upload, as when a device is unplugged. "
                                                    "Reconnect and upload again."),
                           {endpoint}),
                text::fill(text::translate("Hints", "If the device does not start, use Rescue "
                                                    "mode: %1."),
                           {frontEnd.rescueSteps})};
    }
    if (connectionEnded(error)) {
        // Without reconnect steps the sentence still needs an ending, so it closes with "then try
        // again."
        const std::string then = frontEnd.reconnectSteps.empty()
                                     ? text::translate("Hints", "try again")
                                     : frontEnd.reconnectSteps;
        return {text::fill(text::translate("Hints", "The connection to %1 ended: check that the "
                                                    "server is running, then %2."),
                           {endpoint, then})};
    }
    return {};
}

/// A program whose port stays closed until the user opens it says how; elsewhere a command
/// opens its port itself, and the refusal needs no advice.
Lines closedPortHints(const FrontEnd& frontEnd) {
    if (frontEnd.reconnectSteps.empty()) {
        return {};
    }
    return {text::fill(text::translate("Hints", "The port is not open yet: %1 first."),
                       {frontEnd.reconnectSteps})};
}

// The order of the tests decides the advice. A closed port is answered first and returns directly,
// without the "Device:" line. The network test precedes the Open test, because a failed opening
// behind a server must not get advice about local permissions or cables.
Lines portHints(const EComError& error, Activity activity, const FrontEnd& frontEnd) {
    if (error.portClosed) {
        return closedPortHints(frontEnd);
    }
    Lines advice;
    if (net::isNetPortText(error.deviceName)) {
        advice = serverHints(error, activity, frontEnd);
    } else if (error.operation == PortOperation::Open) {
        advice = openingHints(error, frontEnd);
    } else if (error.operation == PortOperation::Lock &&
               sys::errorKind(error.ErrorCode) == ErrorKind::WouldBlock) {
        // Both conditions are needed: only a lock attempt that would have blocked means that
        // another upload holds the device. A lock that fails for another reason goes on to the
        // tests below.
        advice = {text::translate("Hints", "Wait until that upload has ended, then try again.")};
    } else if (deviceVanished(error) && activity == Activity::Upload) {
        // The upload case comes before the general one, since an interrupted upload can leave a
        // device that does not start and so needs the Rescue mode line too.
        advice = {text::translate("Hints", "The device was disconnected during the upload. "
                                           "Reconnect it and upload again."),
                  text::fill(text::translate("Hints", "If the device does not start, use Rescue "
                                                      "mode: %1."),
                             {frontEnd.rescueSteps})};
    } else if (deviceVanished(error)) {
        advice = {text::translate("Hints", "The device was disconnected; reconnect it.")};
    }
    // The device is named only as a heading for advice. With no advice the result stays empty, so
    // callers can take empty as "nothing to say".
    if (advice.empty() || error.deviceName.empty() || !frontEnd.namesDevice) {
        return advice;
    }
    advice.insert(advice.begin(), text::fill(text::translate("Hints", "Device: %1"),
                                             {text::visible(error.deviceName)}));
    return advice;
}

Lines settingsFileHints(const settings::FileError& error) {
    namespace fs = std::filesystem;
    // The error_code overloads report a failure instead of throwing, so a file system fault here
    // does not replace the error being explained. If the link test fails, it gives false and the
    // line simply lacks its link part.
    std::error_code ignored;
    // Normalised by text alone: in /home/u, "conf/../app.conf" becomes "/home/u/app.conf". Links
    // are not resolved at this point, otherwise the test below could not see that the file is one.
    const fs::path file = fs::absolute(error.path(), ignored).lexically_normal();
    std::string line = text::fill(text::translate("Hints", "Settings file: %1"), {file.string()});
    if (fs::is_symlink(file, ignored)) {
        // Follows links to links and linked folders as well, where reading the link itself would
        // give only its first step.
        line += text::fill(text::translate("Hints", ", a link to %1"),
                           {fs::weakly_canonical(file, ignored).string()});
    }
    return {line};
}

/// "    /dev/ttyUSB0  usb:0403:6001:A901S44C  FT232R USB UART": a device to name instead.
std::string candidateLine(const ports::PortInfo& port) {
    std::string line = "    " + port.path;
    // An empty part adds neither text nor its two separating spaces, so a port without USB data or
    // description shows just its indented path.
    for (const std::string& part : {ports::usbPortText(port), port.description}) {
        if (!part.empty()) {
            line += "  " + part;
        }
    }
    return line;
}

Lines portChoiceHints(const ports::PortChoiceError& error) {
    using ports::PortRefusal;
    // A malformed port text gets no hints; the error's own message has to explain it.
    if (error.refusal() == PortRefusal::Malformed) {
        return {};
    }
    if (error.candidates().empty()) {
        return noSerialDeviceAdvice();
    }
    // The same list means different things: with several found, these are the ports to choose
    // between; otherwise they are merely what is present instead of the port asked for.
    Lines lines = {error.refusal() == PortRefusal::SeveralFound
                       ? text::translate("Hints", "The candidates:")
                       : text::translate("Hints", "Serial devices present now:")};
    for (const ports::PortInfo& port : error.candidates()) {
        lines.push_back(candidateLine(port));
    }
    return lines;
}

/// The cause of a refused opening of a local device, as openingHints explains it.
std::string openingCause(const EComError& error) {
    // Handles the same kinds as openingHints and must stay in step with it. An empty result makes
    // causeSummary fall back on the exception's message.
    switch (sys::errorKind(error.ErrorCode)) {
    case ErrorKind::AccessDenied:
        return permissionSummary(error.deviceName);
    case ErrorKind::NoSuchDevice:
        return text::translate("Hints", "the device is not connected, or its name has changed");
    case ErrorKind::InUse:
        return text::translate("Hints", "another program is using the device");
    case ErrorKind::NotSerialDevice:
        return text::translate("Hints", "this is not a serial device");
    default:
        return {};
    }
}

/// The cause of a failure behind a serial server, as serverHints explains it.
std::string serverCause(const EComError& error) {
    // A refusal in the server's own words and a connection refused by the network share one clause
    // here; only serverHints tells them apart.
    if (error.refusal != serial::ServerRefusal::None ||
        sys::errorKind(error.ErrorCode) == ErrorKind::ConnectionRefused) {
        return text::translate("Hints", "the serial server refused the connection");
    }
    if (connectionEnded(error)) {
        return text::translate("Hints", "the serial server ended the connection");
    }
    switch (sys::errorKind(error.ErrorCode)) {
    case ErrorKind::TimedOut:
    case ErrorKind::Unreachable:
        return text::translate("Hints", "the serial server cannot be reached");
    default:
        return {};
    }
}

// Follows the order of portHints but takes no activity, so a lost device reads the same during an
// upload as elsewhere. The texts are clauses: lower case at the start, no full stop.
std::string portCause(const EComError& error) {
    if (error.portClosed) {
        return text::translate("Hints", "the port is not open");
    }
    if (net::isNetPortText(error.deviceName)) {
        return serverCause(error);
    }
    if (error.operation == PortOperation::Open) {
        return openingCause(error);
    }
    if (error.operation == PortOperation::Lock &&
        sys::errorKind(error.ErrorCode) == ErrorKind::WouldBlock) {
        return text::translate("Hints", "another ZelmFlash upload is using the device");
    }
    if (deviceVanished(error)) {
        return text::translate("Hints", "the device was disconnected");
    }
    return {};
}

/// The message as a clause: without the full stop the error box adds or finds.
std::string asClause(std::string message) {
    // Strips dots and spaces in any mixture: "Cannot open the file. " becomes "Cannot open the
    // file". The test for empty comes first because back() must not be called on an empty string,
    // which a message of dots alone would become.
    while (!message.empty() && (message.back() == '.' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

} // namespace

// Only port errors have clauses of their own. Settings file errors, port choice errors, other
// exceptions and port errors without a known cause give their message, trimmed to a clause.
std::string causeSummary(const std::exception& error) {
    if (const auto* portError = dynamic_cast<const EComError*>(&error)) {
        if (std::string cause = portCause(*portError); !cause.empty()) {
            return cause;
        }
    }
    return asClause(error.what());
}

// Used by portChoiceHints when there are no candidates. The first line ends in "Check" without a
// stop, so the lines after it, those of adapterHints included, must read as items of that list.
std::vector<std::string> noSerialDeviceAdvice() {
    std::vector<std::string> lines = {
        text::translate("Hints", "No serial device was found. Check"),
        text::translate("Hints", "    the cable: plugged in at both ends, and one that "
                                 "carries data, not only power;")};
    for (std::string& line : adapterHints()) {
        lines.push_back(std::move(line));
    }
    return lines;
}

// The activity and the front end matter for port errors only; the other two kinds carry all that
// their hints need. An exception of another type gives an empty list.
std::vector<std::string> hintsFor(const std::exception& error, Activity activity,
                                  const FrontEnd& frontEnd) {
    if (const auto* portError = dynamic_cast<const EComError*>(&error)) {
        return portHints(*portError, activity, frontEnd);
    }
    if (const auto* fileError = dynamic_cast<const settings::FileError*>(&error)) {
        return settingsFileHints(*fileError);
    }
    if (const auto* choiceError = dynamic_cast<const ports::PortChoiceError*>(&error)) {
        return portChoiceHints(*choiceError);
    }
    return {};
}

} // namespace hints
