#include "app/MainWindow.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZelmFlash"));
    // Names the menu entry (zelmflash.desktop), so Wayland desktops show its name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("zelmflash"));
    TForm1 window;
    Form1 = &window;
    window.show();
    return QApplication::exec();
}
