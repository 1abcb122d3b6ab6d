#include "app/CommandLine.h"
#include "app/Display.h"
#include "app/Language.h"
#include "app/MainWindow.h"
#include "system/Console.h"

#include <QTimer>

int main(int argc, char** argv) {
    sys::keepStandardDescriptorsTaken(); // before Qt or the settings open a file
    app::Options options;
    if (const std::optional<int> exitCode = app::parseCommandLine(argc, argv, options)) {
        return *exitCode; // answered without a display
    }
    const std::unique_ptr<QApplication> application = app::openDisplay(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZelmFlash"));
    QApplication::setApplicationVersion(QStringLiteral(ZELMFLASH_VERSION));
    // Names the menu entry (zelmflash.desktop), so Wayland desktops show its name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("zelmflash"));
    app::useLanguage(options.language.empty() ? app::languageFor(QLocale::system())
                                              : QString::fromStdString(options.language));
    TForm1 window;
    Form1 = &window;
    window.show();
    if (!options.file.empty()) {
        // Once the event loop runs, the window is on screen before any error box about the file.
        QTimer::singleShot(0, &window,
                           [&window, &options] { window.openFileGivenAtStart(options.file); });
    }
    return QApplication::exec();
}
