#include "app/MainWindow.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZelmFlash"));
    TForm1 window;
    Form1 = &window;
    window.show();
    return QApplication::exec();
}
