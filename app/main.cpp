#include "app/MainWindow.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    TForm1 window;
    Form1 = &window;
    window.show();
    return QApplication::exec();
}
