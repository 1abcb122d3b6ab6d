#pragma once

#include "hints/Hints.h"

#include <QFontMetrics>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>

namespace app {

/// The text of the error box: the message, with a full stop added when its last character's
/// code lies above that of the full stop.
QString errorBoxText(const QString& message);

/// The whole error box: the error's message as errorBoxText gives it on the first line, then
/// the lines that say which device or file failed and what to do, one a line.
QString errorReport(const std::exception& error, hints::Activity activity,
                    const hints::FrontEnd& frontEnd);

/// What the error box shows of a report: each word wider than widestWordPx in font (a host
/// name or a path of thousands of characters, which cannot be wrapped at a space) shortened in
/// its middle to "…", the rest as it is.
QString errorBoxSummary(const QString& report, const QFontMetrics& font, int widestWordPx);

/// The modal error box with an error icon and one OK button. It shows errorBoxSummary of the
/// report, as selectable text; when that had to shorten anything, the whole report is in the
/// box's details, to read and copy.
void showErrorBox(QWidget* parent, const QString& title, const QString& report);

/// Runs a command handler. An exception ends the handler at the failing step: failed, when
/// given, is told the error first (a status line names its cause), then its report goes to
/// showError; a wait cancelled because the window is closing ends it silently.
void runGuarded(const std::function<void()>& handler, hints::Activity activity,
                const hints::FrontEnd& frontEnd,
                const std::function<void(const QString&)>& showError,
                const std::function<void(const std::exception&)>& failed = {});

} // namespace app
