#include <QApplication>
#include <gtest/gtest.h>

// Every test program runs inside a Qt application on the offscreen platform, so the waits can
// process events and the window can be built without a display.
int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
