#include "app/Display.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace app {

namespace {

constexpr int kNoDisplayExit = 1;

struct HeldMessage {
    QtMsgType type;
    const char* file; // the context's texts are literals of the code that logged
    int line;
    const char* function;
    const char* category;
    QString text;
};

std::vector<HeldMessage>* heldMessages = nullptr;
QtMessageHandler earlierHandler = nullptr;

// While the platform starts, its messages are held back: when it fails, the one line below
// replaces them (Qt's last one would end the program with an abort); when it succeeds, they
// are passed on as they came.
void holdPlatformMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        const std::string line =
            "zelmflash: cannot open the window: no usable display. " + noDisplayAdvice() + "\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(kNoDisplayExit);
    }
    heldMessages->push_back(
        {type, context.file, context.line, context.function, context.category, text});
}

} // namespace

std::unique_ptr<QApplication> openDisplay(int& argc, char** argv) {
    std::vector<HeldMessage> held;
    heldMessages = &held;
    earlierHandler = qInstallMessageHandler(holdPlatformMessages);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(earlierHandler);
    heldMessages = nullptr;
    for (const HeldMessage& message : held) {
        const QMessageLogContext context(message.file, message.line, message.function,
                                         message.category);
        qt_message_output(message.type, context, message.text);
    }
    return application;
}

} // namespace app
