#include "app/ErrorGuard.h"

#include "serial/Waits.h"

namespace app {

QString errorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.') {
        return message + u'.';
    }
    return message;
}

void runGuarded(const std::function<void()>& handler,
                const std::function<void(const QString&)>& showError) {
    try {
        handler();
    } catch (const serial::WaitCancelled&) {
        // The window is closing: the command just stops; there is nobody left to tell.
    } catch (const std::exception& error) {
        showError(errorBoxText(QString::fromUtf8(error.what())));
    }
}

} // namespace app
