#pragma once

#include "ports/PortInfo.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ports {

/// A port text names the device to use. A path is used as it is; these name a device by what
/// it is, and are chosen among the devices present when the port is opened:
///   "usb:VID:PID" or "usb:VID:PID:SERIAL"  the USB serial adapter with that identity
///                                          (hexadecimal vendor and product, the serial number
///                                          as the adapter reports it)
///   "auto"                                 the one USB serial adapter present
enum class PortTextKind { Path, Usb, Auto };

PortTextKind portTextKind(std::string_view text);

/// Why a port text named no single device.
enum class PortRefusal {
    Malformed,    ///< "usb:" without a hexadecimal vendor and product
    NoneFound,    ///< no device present matches
    SeveralFound, ///< more than one device matches: the choice would be a guess
};

/// A port text that names no single present device. candidates are what the user can choose
/// from instead: the matching devices when there are several, otherwise every device present.
class PortChoiceError : public std::runtime_error {
public:
    PortChoiceError(const std::string& message, std::string portText, PortTextKind kind,
                    PortRefusal refusal, std::vector<PortInfo> candidates)
        : std::runtime_error(message), portText_(std::move(portText)), kind_(kind),
          refusal_(refusal), candidates_(std::move(candidates)) {}

    const std::string& portText() const { return portText_; }
    PortTextKind kind() const { return kind_; }
    PortRefusal refusal() const { return refusal_; }
    const std::vector<PortInfo>& candidates() const { return candidates_; }

private:
    std::string portText_;
    PortTextKind kind_;
    PortRefusal refusal_;
    std::vector<PortInfo> candidates_;
};

/// The device path that text names among the present ports: text itself when it is a path,
/// otherwise the path of the one matching device (the first name listed for it). Throws
/// PortChoiceError when no single device matches. Looks at nothing but its arguments.
std::string choosePort(std::string_view text, const std::vector<PortInfo>& present);

/// Every present device that "usb:VID:PID" or "usb:VID:PID:SERIAL" names, each once under the
/// first name listed for it; none is no error. Throws PortChoiceError (Malformed) when text names
/// no USB identity.
std::vector<PortInfo> devicesWithUsbIdentity(std::string_view text,
                                             const std::vector<PortInfo>& present);

/// A device chosen to be opened, carried from its choice to the open: the port text it was chosen
/// by, as the user or the settings file gave it, and the device that text named then.
struct Connection {
    /// "/dev/ttyUSB0", "usb:0403:6001:A901S44C", "auto", "com7", "socket://doser:4001"
    std::string portText;
    /// What the port opens: the device chosen among those present for a text that names a
    /// device by what it is; a path as the system opens it (localPortName: "COM7" for "com7" or
    /// "USB Serial Port (COM7)"); an address as it is.
    std::string device;
    bool operator==(const Connection&) const = default;
};

/// The connection text names: choosePort over the ports listPresent returns, which is asked only
/// when text is no path. Throws PortChoiceError when no single device matches.
Connection connectionFor(std::string_view text,
                         const std::function<std::vector<PortInfo>()>& listPresent);

} // namespace ports
