#include "app/ErrorGuard.h"

#include "serial/Waits.h"

namespace app {

QString errorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back().unicode() > u'.') {
        return message + u'.';
    }
    return message;
}

QString errorReport(const std::exception& error, hints::Activity activity,
                    const hints::FrontEnd& frontEnd) {
    QString text = errorBoxText(QString::fromUtf8(error.what()));
    for (const std::string& line : hints::hintsFor(error, activity, frontEnd)) {
        text += u'\n' + QString::fromStdString(line);
    }
    return text;
}

void runGuarded(const std::function<void()>& handler, hints::Activity activity,
                const hints::FrontEnd& frontEnd,
                const std::function<void(const QString&)>& showError) {
    try {
        handler();
    } catch (const serial::WaitCancelled&) {
        // The window is closing: the command just stops; there is nobody left to tell.
    } catch (const std::exception& error) {
        showError(errorReport(error, activity, frontEnd));
    }
}

} // namespace app
