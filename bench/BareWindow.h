#pragma once

#include <QMainWindow>

namespace bench {

/// The yardstick for the program's window: a plain Qt window of the same size with the same
/// kinds and numbers of controls showing the same texts (a tool bar with the logo, a tab widget
/// with two pages, push buttons, a check box, a plain-text memo, a progress bar, a combo box,
/// labels), built the plain way: no style sheets, no fonts of its own, no settings, no port list,
/// no dialogs, and the logo read from its full-size picture and scaled when the window is made.
class BareWindow : public QMainWindow {
public:
    BareWindow();
};

} // namespace bench
