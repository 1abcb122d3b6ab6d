#pragma once

#include <QString>
#include <exception>
#include <functional>

namespace app {

/// The text of the error box: the message, with a full stop added when its last character's
/// code lies above that of the full stop.
QString errorBoxText(const QString& message);

/// Runs a command handler. An exception ends the handler at the failing step and its message
/// goes to showError; a wait cancelled because the window is closing ends it silently.
void runGuarded(const std::function<void()>& handler,
                const std::function<void(const QString&)>& showError);

} // namespace app
