// An upload in Rescue mode to a standard XMODEM receiver (lrzsz's rx, 8-bit checksum) that
// nobody here wrote: the block layout must be one that it accepts byte for byte.
#include "PtyDevice.h"
#include "WindowFixture.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr char kSub = 26;
constexpr std::uint8_t kEot = 4;
constexpr char kSoh = 1;
constexpr char kWake = 0x7B;

// Starts rx in folder on the terminal at path; it writes what it receives into "image.out"
// (rx refuses absolute output paths).
pid_t startReceiver(const std::string& folder, const std::string& path) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int tty = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        const int null = ::open("/dev/null", O_WRONLY);
        if (tty < 0 || ::chdir(folder.c_str()) != 0) {
            ::_exit(127);
        }
        ::dup2(tty, STDIN_FILENO);
        ::dup2(tty, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execlp("rx", "rx", "-b", "-q", "image.out", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

bool exitedWithin(pid_t pid, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return true;
        }
        ::usleep(20000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return false;
}

std::string randomImage(std::size_t size) {
    std::mt19937 generator(2026);
    std::string image(size, '\0');
    for (char& byte : image) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return image;
}

class XmodemInterop : public ::testing::Test, public WindowFixture {};

} // namespace

TEST_F(XmodemInterop, RescueUploadToLrzszRxDeliversTheImageFollowedByTheFiller) {
    ASSERT_EQ(::access("/usr/bin/rx", X_OK), 0) << "lrzsz's rx is needed for this test";
    PtyDevice portSide, receiverSide; // two terminals joined back to back
    // The wake bytes are the Doser boot loader's own preamble, not XMODEM: rx would take each
    // for a bad block header and wait for a second of silence that never comes. The joint
    // drops them until the first block begins, so rx sees a plain XMODEM sender.
    bool blocksStarted = false;
    portSide.setScript([&](PtyDevice&, std::string_view chunk) {
        std::string forwarded;
        for (const char byte : chunk) {
            blocksStarted = blocksStarted || byte == kSoh;
            if (blocksStarted || byte != kWake) {
                forwarded += byte;
            }
        }
        receiverSide.send(forwarded);
    });
    receiverSide.setScript([&](PtyDevice&, std::string_view chunk) { portSide.send(chunk); });

    const std::string image = randomImage(1000);
    const std::string imagePath = home() + "/firmware.bin";
    std::ofstream(imagePath, std::ios::binary) << image;
    writeSettings("[DOSER]\nCOM=" + portSide.path() + "\n");
    TForm1& form = open();
    chosenFiles.push_back(QString::fromStdString(imagePath));
    form.CornerButton1Click(form.CornerButton1);
    form.CheckBox1->setChecked(true);
    QTimer::singleShot(60000, &form, [&form] { form.close(); }); // never hang on a silent rx

    // rx sends its first NAK at once; it must come after the upload's port cycle has opened
    // the port (at 500 ms) and so emptied the input queue.
    pid_t receiver = -1;
    QTimer::singleShot(700, &form, [&] { receiver = startReceiver(home(), receiverSide.path()); });
    form.CornerButton2Click(form.CornerButton2);
    ASSERT_GT(receiver, 0);
    // rx wants its end of transfer confirmed by a second EOT before it closes the file.
    form.vaComm1.WriteByte(kEot);
    ASSERT_TRUE(exitedWithin(receiver, std::chrono::seconds(15)));

    // Each joint's thread sends to the other terminal: stop them before either goes away.
    portSide.unplug();
    receiverSide.unplug();

    EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
    std::ifstream received(home() + "/image.out", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(received),
                            std::istreambuf_iterator<char>()};
    EXPECT_EQ(bytes, image + std::string(24, kSub));
}
