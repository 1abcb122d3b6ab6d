// Whole uploads through the real window and the real port, against the simulated Doser on a
// pseudo-terminal, in real time.
#include "WindowFixture.h"
#include "app/ProgressBar.h"
#include "app/StatusMemo.h"
#include "sim/PtyDoser.h"

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <fstream>
#include <gtest/gtest.h>

namespace {

constexpr char kSub = 26;

std::string patternImage(std::size_t size) {
    std::string image(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        image[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    }
    return image;
}

class Upload : public ::testing::Test, public WindowFixture {
protected:
    // Opens the window on the device at devicePath with image loaded.
    TForm1& openWithImage(const std::string& devicePath, const std::string& image) {
        writeSettings("[DOSER]\nCOM=" + devicePath + "\n");
        const std::string imagePath = home() + "/firmware.bin";
        std::ofstream(imagePath, std::ios::binary) << image;
        TForm1& form = open();
        chosenFiles.push_back(QString::fromStdString(imagePath));
        form.CornerButton1Click(form.CornerButton1);
        return form;
    }

    // The controls an upload locks, sampled while it runs.
    void sampleLockedControlsDuring(TForm1& form, int ms) {
        auto* sample = new std::vector<bool>;
        QTimer::singleShot(ms, &form, [&form, sample] {
            for (QWidget* control : std::initializer_list<QWidget*>{
                     form.CornerButton1, form.CornerButton2, form.CheckBox1, form.CornerButton3,
                     form.Button1, form.Button2, form.Button3, form.Button4}) {
                sample->push_back(control->isEnabled());
            }
            sample->push_back(form.CornerButton4->isEnabled());
        });
        samples_.reset(sample);
    }

    std::unique_ptr<std::vector<bool>> samples_;
};

const std::vector<bool> kLockedThenCloseUsable = {false, false, false, false, false,
                                                  false, false, false, true};

} // namespace

TEST_F(Upload, WritesTheImageAndReportsSuccess) {
    sim::PtyDoser doser;
    const std::string image = patternImage(200);
    TForm1& form = openWithImage(doser.path(), image);
    sampleLockedControlsDuring(form, 1500);

    form.CornerButton2Click(form.CornerButton2);

    EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
    EXPECT_EQ(doser.uploads(), std::vector{image + std::string(56, kSub)});
    EXPECT_EQ(form.Memo1->lines(),
              QStringList({"Saving configuration...", "", "", "Firmware updated"}));
    EXPECT_EQ(form.TMSFMXTrackBar1->value(), 0);
    EXPECT_TRUE(form.vaComm1.Active());
    EXPECT_EQ(*samples_, kLockedThenCloseUsable);
    EXPECT_TRUE(form.CornerButton1->isEnabled() && form.CornerButton2->isEnabled() &&
                form.CornerButton3->isEnabled() && form.Button1->isEnabled());
}

TEST_F(Upload, ANakToABlockEndsItWithTheRescueAdvice) {
    sim::Faults faults;
    faults.nakBlock = 2;
    sim::PtyDoser doser(faults);
    TForm1& form = openWithImage(doser.path(), patternImage(300));

    form.CornerButton2Click(form.CornerButton2);

    EXPECT_TRUE(errors.isEmpty());
    ASSERT_GE(form.Memo1->lines().size(), 1);
    EXPECT_EQ(form.Memo1->lines().front(), "2 2 21 CRC ERROR");
    EXPECT_TRUE(form.Memo1->lines().back().startsWith("There is problem with Device firmware"));
    EXPECT_TRUE(doser.waitForReceived([](const std::string& t) { return t.ends_with("#100\r"); }));
    EXPECT_TRUE(doser.uploads().empty());
}

TEST_F(Upload, RescueModeSendsTheBlocksWithoutResetOrNak) {
    // Its firmware is dead, and the boot loader's NAK drowns behind noise.
    sim::Faults faults;
    faults.noFirmware = true;
    faults.noise = "??";
    sim::PtyDoser doser(faults);
    const std::string image = patternImage(128);
    TForm1& form = openWithImage(doser.path(), image);
    form.CheckBox1->setChecked(true);

    form.CornerButton2Click(form.CornerButton2);

    EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
    EXPECT_EQ(doser.uploads(), std::vector{image + std::string(128, kSub)});
    EXPECT_EQ(doser.received().find("#100"), std::string::npos);
    EXPECT_EQ(form.Memo1->lines().back(), "Firmware updated");
}

TEST_F(Upload, AnUnpluggedDeviceShowsThePortErrorAndGivesTheControlsBack) {
    sim::Faults faults;
    faults.unplugAfterBlock = 1;
    sim::PtyDoser doser(faults);
    TForm1& form = openWithImage(doser.path(), patternImage(1000));

    form.CornerButton2Click(form.CornerButton2);

    EXPECT_EQ(errors, QStringList(QString::fromStdString(
                          "Input/output error.\n"
                          "Device: " +
                          doser.path() +
                          "\n"
                          "The device was disconnected during the upload. Reconnect it and upload "
                          "again.\n"
                          "If the device does not start, use Rescue mode: check \"Rescue mode\", "
                          "press \"Update\", then press the reset switch on the device.")));
    EXPECT_TRUE(form.CornerButton1->isEnabled() && form.CornerButton2->isEnabled() &&
                form.CornerButton3->isEnabled() && form.Button4->isEnabled());
}

TEST_F(Upload, AnotherUploadOnTheDeviceIsRefusedAtOnceAndNothingIsSent) {
    sim::PtyDoser doser;
    TForm1& form = openWithImage(doser.path(), patternImage(300));
    serial::SerialPort otherProgram; // another ZelmFlash, in the middle of its upload
    otherProgram.SetDeviceName(doser.path());
    otherProgram.SetActive(true);
    otherProgram.LockUpload();

    const auto start = std::chrono::steady_clock::now();
    form.CornerButton2Click(form.CornerButton2);

    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_EQ(errors, QStringList(QString::fromStdString(
                          "Another ZelmFlash upload is using " + doser.path() + ".\nDevice: " +
                          doser.path() + "\nWait until that upload has ended, then try again.")));
    EXPECT_EQ(doser.received(), "");
    EXPECT_TRUE(form.CornerButton2->isEnabled());
}

TEST_F(Upload, ClosingTheWindowEndsAnUploadThatWaitsForASilentDevice) {
    sim::PtyDoser doser; // its running firmware does not answer the wake byte
    TForm1& form = openWithImage(doser.path(), patternImage(200));
    form.CheckBox1->setChecked(true);
    QTimer::singleShot(1500, &form, [&form] { form.CornerButton4Click(form.CornerButton4); });

    form.CornerButton2Click(form.CornerButton2);
    const std::size_t sentUntilClosed = doser.received().size();

    EXPECT_TRUE(errors.isEmpty());
    EXPECT_GT(sentUntilClosed, 0u); // the wake phase had begun
    EXPECT_FALSE(
        doser.waitForReceived([&](const std::string& t) { return t.size() > sentUntilClosed; },
                              std::chrono::milliseconds(300)))
        << "the port was touched after the window closed";
}

TEST_F(Upload, AFileDroppedDuringAnUploadIsRefusedAndTheImageStays) {
    sim::PtyDoser doser; // its running firmware does not answer the wake byte
    TForm1& form = openWithImage(doser.path(), patternImage(200));
    const std::string other = home() + "/other.bin";
    std::ofstream(other, std::ios::binary) << patternImage(700);
    form.CheckBox1->setChecked(true);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(other))});
    bool dragTaken = true;
    bool dropTaken = true;
    QTimer::singleShot(500, &form, [&] {
        QDragEnterEvent enter({10, 10}, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &enter);
        dragTaken = enter.isAccepted();
        QDropEvent drop({10, 10}, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &drop);
        dropTaken = drop.isAccepted();
    });
    QTimer::singleShot(1500, &form, [&form] { form.CornerButton4Click(form.CornerButton4); });

    form.CornerButton2Click(form.CornerButton2);

    EXPECT_FALSE(dragTaken);
    EXPECT_FALSE(dropTaken);
    EXPECT_EQ(form.FileSize, 200);
    EXPECT_EQ(form.AFileName, home() + "/firmware.bin");
    EXPECT_TRUE(errors.isEmpty());
}
