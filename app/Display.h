#pragma once

#include <QApplication>
#include <memory>
#include <string>

namespace app {

/// The application object on the desktop's display. When the platform cannot open one, the
/// program ends here with exit code 1 and one line on standard error saying so and what to do,
/// instead of Qt's abort.
std::unique_ptr<QApplication> openDisplay(int& argc, char** argv);

/// The advice of that line: how this platform is given a display, or the way without one. Per
/// system: DisplayPosix.cpp, DisplayWin.cpp.
std::string noDisplayAdvice();

} // namespace app
