// Whole uploads through the real window and the real port, against the simulated Doser on a
// pseudo-terminal, in real time.
#include "WindowFixture.h"
#include "app/Accessibility.h"
#include "app/Language.h"
#include "app/PortBox.h"
#include "app/ProgressBar.h"
#include "app/StatusMemo.h"
#include "serial/SerialPort.h"
#include "sim/PtyDoser.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <atomic>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fills up the end of the image on the wire: the 200-byte image arrives with 56 of these and the
// 128-byte one with 128, both 256 bytes in all.
constexpr char kSub = 26;

// Byte i is (7i + 3) mod 256, so the image starts 3, 10, 17. As 7 is odd, the values repeat only
// after 256 bytes, and a lost, doubled or shifted byte changes the comparison.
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
        // The settings naming the device are written before open(), so that they are in place when
        // the window starts.
        writeSettings("[DOSER]\nCOM=" + devicePath + "\n");
        const std::string imagePath = home() + "/firmware.bin";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the window loads it.
        std::ofstream(imagePath, std::ios::binary) << image;
        TForm1& form = open();
        // The path is queued before the click, so that it is there when the button's handler asks
        // for a file.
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
                     form.fastTransferBox, form.Button1, form.Button2, form.Button3,
                     form.Button4}) {
                sample->push_back(control->isEnabled());
            }
            sample->push_back(form.CornerButton4->isEnabled());
        });
        samples_.reset(sample);
    }

    // Null until sampleLockedControlsDuring is called, so a test must call that before it reads
    // the samples.
    std::unique_ptr<std::vector<bool>> samples_;
};

/// Answers the window's question by pressing one of its buttons, or Escape for an empty caption.
void answer(QWidget* question, const QString& caption) {
    // The cast gives null for a missing question as well as for another kind of widget. The
    // assertion leaves only this function; the calling test goes on with the failure recorded.
    auto* box = qobject_cast<QMessageBox*>(question);
    ASSERT_NE(box, nullptr) << "no question is shown";
    if (caption.isEmpty()) {
        // The key goes straight to the box, so the result does not depend on which window has the
        // focus.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &escape);
        return;
    }
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == caption) {
            // The click may end the question, so the function returns at once and does not touch
            // the box again.
            button->click();
            return;
        }
    }
    FAIL() << "no button " << caption.toStdString();
}

/// Runs check every 20 ms while the upload runs (its waits process the timer) until it returns
/// true, or gives up after 15 s, running giveUp then so that the upload ends whatever happens.
void whileUploading(QObject& context, std::function<bool()> check, std::function<void()> giveUp) {
    // This function only starts the timer and returns. The timer's lambda copies check and giveUp,
    // but what those capture by reference must live until the upload has ended. The context owns
    // the timer and so removes it if check stays false.
    auto* timer = new QTimer(&context);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        // The check comes before the deadline, so a condition met on a late tick still counts as
        // met.
        if (check()) {
            // The timer is in the middle of its own signal here, so it must not be deleted
            // directly; stopping it keeps check from running again before the deferred deletion.
            timer->deleteLater();
            timer->stop();
        } else if (std::chrono::steady_clock::now() > deadline) {
            timer->stop();
            giveUp();
        }
    });
    timer->start(20);
}

/// Every announcement of the pages' status news, as assistive technology hears them.
QStringList* listenToNews(TForm1& form) {
    auto* heard = new QStringList;
    for (app::StatusNews* news : form.TabControl1->findChildren<app::StatusNews*>()) {
        QObject::connect(news, &app::StatusNews::announced, &form,
                         [heard](const QString& text) { *heard << text; });
    }
    return heard;
}

// Update is Stop meanwhile, and usable.
const std::vector<bool> kLockedThenCloseUsable = {false, true,  false, false, false,
                                                  false, false, false, false, true};

/// A key pressed where the focus is: a key no control takes goes on to the window.
void pressKey(QWidget& focus, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&focus, &press);
}

/// While it lives, the process acts as the user nobody, who may open none of root's files.
class ActingAsNobody {
public:
    ActingAsNobody() : root_(::geteuid() == 0) {
        if (root_ && ::seteuid(65534) != 0) {
            root_ = false;
        }
    }
    ~ActingAsNobody() {
        if (root_) {
            static_cast<void>(::seteuid(0));
        }
    }
    ActingAsNobody(const ActingAsNobody&) = delete;
    ActingAsNobody& operator=(const ActingAsNobody&) = delete;

private:
    bool root_;
};

/// The group a refused user is told to join for file: the group that owns it, or "dialout"
/// where the user may not even look at it (root acting as nobody, in root's own folder).
std::string groupToJoinFor(const std::string& file) {
    struct stat status {};
    if (::geteuid() == 0 || ::stat(file.c_str(), &status) != 0) {
        return "dialout";
    }
    const group* owner = ::getgrgid(status.st_gid);
    return owner != nullptr ? owner->gr_name : std::to_string(status.st_gid);
}

/// Lets a simulated Doser count the blocks it accepts, as the device sees them, into the
/// counter returned.
std::shared_ptr<std::atomic<int>> countBlocksAccepted(sim::Options& options) {
    auto accepted = std::make_shared<std::atomic<int>>(0);
    options.onEvent = [accepted](const sim::Event& event) {
        if (event.kind == sim::EventKind::BlockAccepted) {
            ++*accepted;
        }
    };
    return accepted;
}

} // namespace

TEST_F(Upload, WritesTheImageAndReportsSuccess) {
    sim::PtyDoser doser;
    const std::string image = patternImage(200);
    TForm1& form = openWithImage(doser.path(), image);
    // Set up before the click, because the click does not return until the upload is over; 1500 ms
    // falls while it is still running.
    sampleLockedControlsDuring(form, 1500);

    form.CornerButton2Click(form.CornerButton2);

    EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
    // Comparing the whole list also proves that there was exactly one upload: 200 image bytes and
    // 56 fill bytes.
    EXPECT_EQ(doser.uploads(), std::vector{image + std::string(56, kSub)});
    EXPECT_EQ(form.Memo1->lines(),
              QStringList({"Saving configuration...", "", "", "Firmware updated"}));
    EXPECT_EQ(form.TMSFMXTrackBar1->value(), form.TMSFMXTrackBar1->maximum()); // full, not empty
    EXPECT_TRUE(form.vaComm1.Active());
    EXPECT_EQ(*samples_, kLockedThenCloseUsable);
    EXPECT_TRUE(form.CornerButton1->isEnabled() && form.CornerButton2->isEnabled() &&
                form.CornerButton3->isEnabled() && form.Button1->isEnabled());
}

TEST_F(Upload, ANakToABlockEndsItWithTheRescueAdvice) {
    sim::Faults faults;
    // The refusal comes after part of the image has been accepted, which is why the user gets the
    // rescue advice and not just the CRC error line.
    faults.nakBlock = 2;
    sim::PtyDoser doser(faults);
    TForm1& form = openWithImage(doser.path(), patternImage(300));

    form.CornerButton2Click(form.CornerButton2);

    EXPECT_TRUE(errors.isEmpty());
    // Guards front() and back() below, which need at least one line.
    ASSERT_GE(form.Memo1->lines().size(), 1);
    EXPECT_EQ(form.Memo1->lines().front(), "2 2 21 CRC ERROR");
    EXPECT_TRUE(form.Memo1->lines().back().startsWith("There is problem with Device firmware"));
    // The bytes reach the simulated device through the pseudo-terminal with some delay, so the
    // test waits for them instead of looking once. The command must be the last thing received.
    EXPECT_TRUE(doser.waitForReceived([](const std::string& t) { return t.ends_with("#100\r"); }));
    EXPECT_TRUE(doser.uploads().empty());
}

// An Intel HEX file chosen in the dialog is converted to its image, which the Doser receives,
// and the memo and the status line say what was read.
TEST_F(Upload, WritesTheImageOfAnIntelHexFileChosenInTheDialog) {
    sim::PtyDoser doser;
    writeSettings("[DOSER]\nCOM=" + doser.path() + "\n");
    const std::string image = patternImage(300);
    const QString bin = QString::fromStdString(home() + "/firmware.bin");
    const QString hex = QString::fromStdString(home() + "/firmware.hex");
    std::ofstream(bin.toStdString(), std::ios::binary) << image;
    ASSERT_EQ(QProcess::execute("objcopy", {"-I", "binary", "-O", "ihex", bin, hex}), 0);
    TForm1& form = open();
    chosenFiles.push_back(hex);

    form.CornerButton1Click(form.CornerButton1);

    EXPECT_EQ(form.Memo1->lines(),
              QStringList({"Firmware file loaded.",
                           "Program size: Intel HEX, 0x0000\u20130x012B, 300 bytes.",
                           "Now push Update button to write Firmware into Zelmaris Doser memory."}));
    const QString sha256 = QCryptographicHash::hash(QByteArray::fromStdString(image),
                                                    QCryptographicHash::Sha256)
                               .toHex();
    EXPECT_EQ(form.uploadStatusLine->text(),
              "firmware.hex: 300 bytes, Intel HEX, SHA-256 " + sha256.left(8));

    form.CornerButton2Click(form.CornerButton2);

    EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
    EXPECT_EQ(doser.uploads(), std::vector{image + std::string(84, kSub)});
    EXPECT_TRUE(form.uploadStatusLine->text().startsWith("Firmware updated in "));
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
    // "#100" is the firmware's reset command; with dead firmware there is nobody to take it, so
    // Rescue mode must leave it out.
    EXPECT_EQ(doser.received().find("#100"), std::string::npos);
    EXPECT_EQ(form.Memo1->lines().back(), "Firmware updated");
    // Mended: the next ordinary upload asks the firmware to reset, instead of waking a boot
    // loader that no longer runs.
    EXPECT_FALSE(form.CheckBox1->isChecked());
}

TEST_F(Upload, AnUnpluggedDeviceShowsThePortErrorAndGivesTheControlsBack) {
    sim::Faults faults;
    // The device vanishes after one block, well before the 1000 bytes are through, so the error
    // meets a running upload.
    faults.unplugAfterBlock = 1;
    sim::PtyDoser doser(faults);
    TForm1& form = openWithImage(doser.path(), patternImage(1000));

    form.CornerButton2Click(form.CornerButton2);

    // The whole list is compared, so a second error box for the same failure would fail the test
    // too.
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
    otherProgram.lockUpload();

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
    // After 1500 ms the wake phase is under way. The close handler returns without waiting for an
    // answer, so the same lambda can press "Stop" on the question it has just raised.
    QTimer::singleShot(1500, &form, [&form, this] {
        form.CornerButton4Click(form.CornerButton4);
        answer(stopQuestion, "Stop");
    });

    form.CornerButton2Click(form.CornerButton2);
    // Taken as soon as the upload has returned. The wait below is expected to time out: one more
    // byte within 300 ms would mean that the port was still being written.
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
    // The drag events hold a pointer to this object and do not copy it, so it lives in the test's
    // frame, which lasts beyond the timers.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(other))});
    // Both flags start as true, so the test also fails if the timer never ran.
    bool dragTaken = true;
    bool dropTaken = true;
    // The drop at 500 ms comes before the stop at 1500 ms, so the upload is still waiting for the
    // device when the file arrives.
    QTimer::singleShot(500, &form, [&] {
        QDragEnterEvent enter({10, 10}, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &enter);
        dragTaken = enter.isAccepted();
        QDropEvent drop({10, 10}, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &drop);
        dropTaken = drop.isAccepted();
    });
    QTimer::singleShot(1500, &form, [&form, this] {
        form.CornerButton4Click(form.CornerButton4);
        answer(stopQuestion, "Stop");
    });

    form.CornerButton2Click(form.CornerButton2);

    EXPECT_FALSE(dragTaken);
    EXPECT_FALSE(dropTaken);
    // The size and the name still belong to the first image; the dropped file would have given 700
    // bytes.
    EXPECT_EQ(form.FileSize, 200);
    EXPECT_EQ(form.AFileName, home() + "/firmware.bin");
    EXPECT_TRUE(errors.isEmpty());
}

// Each ending stays on the status line, heard by assistive technology, with the bar full or red,
// until the next action begins. The fast transfer (the Settings tab's box, which Update reads)
// writes the same image; its refused block says to go again without it, and a device pulled
// while it waits for an answer is the port error it always was.
TEST_F(Upload, EveryEndingStaysInViewWithWhatToDoNextUntilTheNextAction) {
    const auto faulted = [](auto fault) {
        sim::Faults faults;
        faults.replyAfter = std::chrono::milliseconds(5); // a real Doser's answer takes a moment
        fault(faults);
        return faults;
    };
    const auto healthy = [](sim::Faults&) {};
    const struct {
        const char* name;
        sim::Faults faults;
        std::size_t imageBytes;
        const char* status; // a pattern of the whole line
        bool failed;
        int errorBoxes;
        bool fast = false;
    } rows[] = {
        {"success", faulted(healthy), 200, R"(Firmware updated in 00:0\d)", false, 0},
        {"fast success", faulted(healthy), 1000, R"(Firmware updated in 00:0\d)", false, 0, true},
        {"fast, refused block", faulted([](sim::Faults& f) { f.nakBlock = 2; }), 300,
         R"(Upload failed: the Doser refused block 2 \(256 of 300 bytes\)\. It holds part of the )"
         R"(image: use Rescue mode \(check it, press Update, then the reset switch\) without Fast )"
         R"(transfer \(on the Settings tab\)\.)",
         true, 0, true},
        {"fast, pulled device", faulted([](sim::Faults& f) { f.unplugAfterBlock = 1; }), 1000,
         R"(Upload failed after \d+ of 1000 bytes: the device was disconnected\. Reconnect the )"
         R"(Doser, then use Rescue mode \(check it, press Update, then the reset switch\)\.)",
         true, 1, true},
        {"refused block", faulted([](sim::Faults& f) { f.nakBlock = 2; }), 300,
         R"(Upload failed: the Doser refused block 2 \(256 of 300 bytes\)\. It holds part of the )"
         R"(image: use Rescue mode \(check it, press Update, then the reset switch\)\.)",
         true, 0},
        {"silence: no NAK", faulted([](sim::Faults& f) { f.noise = "???"; }), 300,
         R"(Upload failed: the boot loader did not answer; nothing was written\. Check the cable )"
         R"(and the power, then press Update again or use Rescue mode\.)",
         true, 0},
        {"pulled device", faulted([](sim::Faults& f) { f.unplugAfterBlock = 1; }), 1000,
         R"(Upload failed after \d+ of 1000 bytes: the device was disconnected\. Reconnect the )"
         R"(Doser, then use Rescue mode \(check it, press Update, then the reset switch\)\.)",
         true, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        errors.clear();
        sim::PtyDoser doser(row.faults);
        const std::string image = patternImage(row.imageBytes);
        TForm1& form = openWithImage(doser.path(), image);
        form.fastTransferBox->setChecked(row.fast);
        form.show();
        std::unique_ptr<QStringList> heard(listenToNews(form));

        form.CornerButton2Click(form.CornerButton2);
        QApplication::processEvents();

        const QString status = form.uploadStatusLine->text();
        EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(row.status))
                        .match(status)
                        .hasMatch())
            << status.toStdString();
        EXPECT_TRUE(heard->contains(status));
        EXPECT_EQ(form.TMSFMXTrackBar1->failed(), row.failed);
        if (!row.failed) {
            EXPECT_EQ(form.TMSFMXTrackBar1->value(), form.TMSFMXTrackBar1->maximum());
            EXPECT_EQ(doser.uploads(),
                      std::vector{image + std::string(128 - row.imageBytes % 128, kSub)});
        }
        EXPECT_EQ(errors.size(), row.errorBoxes);
        EXPECT_TRUE(form.isVisible());

        chosenFiles.push_back(QString::fromStdString(home() + "/firmware.bin"));
        form.CornerButton1Click(form.CornerButton1);
        EXPECT_TRUE(form.uploadStatusLine->text().startsWith("firmware.bin: "))
            << form.uploadStatusLine->text().toStdString();
        EXPECT_FALSE(form.TMSFMXTrackBar1->failed());
    }
}

TEST_F(Upload, TheStatusLineCountsPerCentBytesAndTimeLeftWhileTheBlocksGoOut) {
    sim::PtyDoser doser;
    TForm1& form = openWithImage(doser.path(), patternImage(1000));
    QStringList shown;
    whileUploading(
        form,
        [&] {
            const QString text = form.uploadStatusLine->text();
            if (!text.isEmpty() && (shown.isEmpty() || shown.back() != text)) {
                shown << text;
            }
            return false;
        },
        [] {});

    form.CornerButton2Click(form.CornerButton2);

    const QRegularExpression progress(
        QRegularExpression::anchoredPattern(R"((\d+) % · (\d+) of 1000 bytes( · \d\d:\d\d left)?)"));
    int lastBytes = -1;
    bool timeLeftShown = false;
    for (const QString& text : shown) {
        const QRegularExpressionMatch match = progress.match(text);
        if (!match.hasMatch()) {
            continue; // the ending
        }
        const int bytes = match.captured(2).toInt();
        EXPECT_EQ(match.captured(1).toInt(), bytes * 100 / 1000) << text.toStdString();
        EXPECT_GE(bytes, lastBytes) << text.toStdString();
        lastBytes = bytes;
        timeLeftShown = timeLeftShown || match.hasCaptured(3);
    }
    EXPECT_GT(lastBytes, 0) << shown.join('|').toStdString();
    EXPECT_TRUE(timeLeftShown) << shown.join('|').toStdString();
    EXPECT_TRUE(form.uploadStatusLine->text().startsWith("Firmware updated in "));
}

// The question is asked without an event loop of its own: the blocks keep being acknowledged
// while it is shown, and only "Stop" ends the upload, which then closes the window.
TEST_F(Upload, CloseDuringAnUploadAsksFirstWhileTheBlocksGoOn) {
    const struct {
        const char* answer; // empty: Escape
        bool viaCloseButton;
        bool stops;
    } rows[] = {{"Stop", true, true}, {"Keep uploading", true, false}, {"", false, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("answer: ") + (*row.answer ? row.answer : "Escape"));
        stopQuestionsAsked = 0;
        sim::Options options;
        const auto acknowledged = countBlocksAccepted(options);
        sim::PtyDoser doser(options);
        TForm1& form = openWithImage(doser.path(), patternImage(1500));
        form.show();
        int acknowledgedWhenAsked = -1;
        int acknowledgedWhenAnswered = -1;
        bool questionWasShown = false;
        QString question;
        whileUploading(
            form,
            [&] {
                if (acknowledgedWhenAsked < 0) {
                    if (*acknowledged < 1) {
                        return false;
                    }
                    acknowledgedWhenAsked = *acknowledged;
                    if (row.viaCloseButton) {
                        form.CornerButton4Click(form.CornerButton4);
                    } else {
                        form.close(); // the title bar's close button
                    }
                    return false;
                }
                if (*acknowledged < acknowledgedWhenAsked + 3) {
                    return false;
                }
                acknowledgedWhenAnswered = *acknowledged;
                questionWasShown = stopQuestion && stopQuestion->isVisible();
                if (auto* box = qobject_cast<QMessageBox*>(stopQuestion.data())) {
                    question = box->text();
                }
                answer(stopQuestion, QString::fromUtf8(row.answer));
                return true;
            },
            [&] { answer(stopQuestion, "Stop"); });

        form.CornerButton2Click(form.CornerButton2);
        QApplication::processEvents();

        EXPECT_EQ(stopQuestionsAsked, 1);
        EXPECT_TRUE(questionWasShown);
        // Blocks went out: only now does the question name Rescue mode.
        EXPECT_EQ(question, "An upload is running. Stop it? The Doser will then need Rescue mode.");
        EXPECT_GE(acknowledgedWhenAnswered, acknowledgedWhenAsked + 3);
        EXPECT_TRUE(errors.isEmpty());
        if (row.stops) {
            EXPECT_FALSE(form.isVisible());
            EXPECT_TRUE(doser.uploads().empty());
            const QString status = form.uploadStatusLine->text();
            EXPECT_TRUE(status.startsWith("Stopped after ")) << status.toStdString();
            EXPECT_TRUE(status.endsWith(": the Doser holds part of the image; use Rescue mode"));
            EXPECT_EQ(form.Memo1->lines().back(), status);
            EXPECT_TRUE(form.TMSFMXTrackBar1->failed());
        } else {
            EXPECT_TRUE(form.isVisible());
            EXPECT_EQ(doser.uploads().size(), 1u);
            EXPECT_TRUE(form.uploadStatusLine->text().startsWith("Firmware updated in "));
            EXPECT_FALSE(stopQuestion);
        }
    }
}

TEST_F(Upload, OutsideAnUploadCloseClosesAtOnce) {
    sim::PtyDoser doser;
    TForm1& form = openWithImage(doser.path(), patternImage(200));
    form.show();
    form.CornerButton4Click(form.CornerButton4);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(stopQuestionsAsked, 0);
}

// In Rescue mode the user is told to press the reset switch while the wake bytes go out, and
// after 30 silent seconds (on the window's clock) what to check.
TEST_F(Upload, RescueModeAsksForTheResetSwitchAndSaysWhatToCheckAfter30SilentSeconds) {
    sim::PtyDoser doser; // its running firmware does not answer the wake byte
    TForm1& form = openWithImage(doser.path(), patternImage(200));
    form.show();
    form.CheckBox1->setChecked(true);
    std::unique_ptr<QStringList> heard(listenToNews(form));
    QString prompt;
    QString hinted;
    whileUploading(
        form,
        [&] {
            if (prompt.isEmpty()) {
                if (form.Memo1->text().find("Please wait") == std::string::npos) {
                    return false;
                }
                prompt = form.uploadStatusLine->text();
                clockShiftMs += 30'000;
                return false;
            }
            if (!form.uploadStatusLine->text().contains("30 s")) {
                return false;
            }
            hinted = form.uploadStatusLine->text();
            form.CornerButton4Click(form.CornerButton4);
            answer(stopQuestion, "Stop");
            return true;
        },
        [&] {
            form.CornerButton4Click(form.CornerButton4);
            answer(stopQuestion, "Stop");
        });

    form.CornerButton2Click(form.CornerButton2);

    EXPECT_EQ(prompt, "Press the Doser's reset switch now.");
    EXPECT_EQ(hinted, "Press the Doser's reset switch now.\nNo answer for 30 s: check the cable, "
                      "that the Doser is connected and that it has power.");
    EXPECT_TRUE(heard->contains(prompt));
    EXPECT_TRUE(heard->contains(hinted));
    EXPECT_EQ(form.uploadStatusLine->text(), "Stopped before anything was written");
    EXPECT_TRUE(form.CheckBox1->isChecked()); // nothing was sent: Rescue mode is still needed
}

// Before any block the question says that stopping leaves the firmware as it was; Stop then
// closes the window, as the question promised.
TEST_F(Upload, TheCloseQuestionNamesRescueModeOnlyOnceABlockWentOut) {
    sim::PtyDoser doser; // its running firmware does not answer the wake byte
    TForm1& form = openWithImage(doser.path(), patternImage(200));
    form.show();
    form.CheckBox1->setChecked(true);
    QString question;
    whileUploading(
        form,
        [&] {
            if (form.Memo1->text().find("Please wait") == std::string::npos) {
                return false;
            }
            form.CornerButton4Click(form.CornerButton4);
            if (auto* box = qobject_cast<QMessageBox*>(stopQuestion.data())) {
                question = box->text();
            }
            answer(stopQuestion, "Stop");
            return true;
        },
        [&] { form.CornerButton2->click(); });

    form.CornerButton2Click(form.CornerButton2);
    QApplication::processEvents();

    EXPECT_EQ(question, "An upload is running. Stop it? Nothing has been written yet: the Doser "
                        "keeps its firmware.");
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.uploadStatusLine->text(), "Stopped before anything was written");
}

// Stop is the Update button itself while an upload runs (also its mnemonic, and Escape): the
// upload ends at its next wait, the window stays with the ending in view, and the next upload
// runs as any other.
TEST_F(Upload, StopEndsTheUploadTheWindowStaysAndTheNextUploadWorks) {
    enum class Press { Button, Escape };
    const struct {
        const char* name;
        bool rescue; // with the silent firmware: the wake phase goes on until stopped
        Press press;
        const char* status; // a pattern of the whole line
    } rows[] = {
        {"wake phase, the button", true, Press::Button, "Stopped before anything was written"},
        {"wake phase, Escape in the memo", true, Press::Escape,
         "Stopped before anything was written"},
        {"blocks, the button", false, Press::Button,
         R"(Stopped after \d+ of 1500 bytes: the Doser holds part of the image; use Rescue mode)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        errors.clear();
        sim::Options options;
        const auto acknowledged = countBlocksAccepted(options);
        sim::PtyDoser doser(options);
        TForm1& form = openWithImage(doser.path(), patternImage(1500));
        form.show();
        form.activateWindow();
        form.CheckBox1->setChecked(row.rescue);
        std::unique_ptr<QStringList> heard(listenToNews(form));
        QString captionWhileRunning;
        QKeySequence keyWhileRunning;
        bool stopUsable = false;
        whileUploading(
            form,
            [&] {
                const bool due = row.rescue
                                     ? form.Memo1->text().find("Please wait") != std::string::npos
                                     : *acknowledged >= 2;
                if (!due) {
                    return false;
                }
                captionWhileRunning = form.CornerButton2->text();
                keyWhileRunning = form.CornerButton2->shortcut();
                stopUsable = form.CornerButton2->isEnabled();
                if (row.press == Press::Button) {
                    form.CornerButton2->click();
                } else {
                    pressKey(*form.Memo1, Qt::Key_Escape);
                }
                return true;
            },
            [&] { form.CornerButton2->click(); });

        form.CornerButton2Click(form.CornerButton2);
        const std::size_t sentUntilStopped = doser.received().size();
        QApplication::processEvents();

        EXPECT_EQ(captionWhileRunning, "Stop");
        EXPECT_EQ(keyWhileRunning, QKeySequence(Qt::ALT | Qt::Key_U)) << "Update's mnemonic";
        EXPECT_TRUE(stopUsable);
        const QString status = form.uploadStatusLine->text();
        EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(row.status))
                        .match(status)
                        .hasMatch())
            << status.toStdString();
        EXPECT_TRUE(heard->contains(status));
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
        EXPECT_EQ(form.CornerButton2->text(), "&Update");
        EXPECT_TRUE(form.CornerButton2->isEnabled() && form.CornerButton1->isEnabled());
        EXPECT_FALSE(
            doser.waitForReceived([&](const std::string& t) { return t.size() > sentUntilStopped; },
                                  std::chrono::milliseconds(300)))
            << "the device received more after the stop";
        EXPECT_TRUE(doser.uploads().empty());

        // The firmware answers the reset request of an ordinary upload.
        form.CheckBox1->setChecked(false);
        form.CornerButton2Click(form.CornerButton2);
        EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
        EXPECT_TRUE(form.uploadStatusLine->text().startsWith("Firmware updated in "))
            << form.uploadStatusLine->text().toStdString();
        EXPECT_EQ(doser.uploads().size(), 1u);
    }
}

// A device that does not answer the reset request may be another device on another port: the
// status line says so while the boot loader is woken, and the memo keeps its own lines.
TEST_F(Upload, AnUnansweredResetRequestIsSaidWhileTheBootLoaderIsWoken) {
    sim::Faults faults;
    faults.noFirmware = true; // only the boot loader runs: it ignores the reset request
    sim::PtyDoser doser(faults);
    TForm1& form = openWithImage(doser.path(), patternImage(200));
    form.show();
    std::unique_ptr<QStringList> heard(listenToNews(form));
    QStringList shown;
    QStringList memoWhileShown;
    whileUploading(
        form,
        [&] {
            const QString text = form.uploadStatusLine->text();
            if (!text.isEmpty() && (shown.isEmpty() || shown.back() != text)) {
                shown << text;
                if (shown.size() == 1) {
                    memoWhileShown = form.Memo1->lines();
                }
            }
            return false;
        },
        [] {});

    form.CornerButton2Click(form.CornerButton2);

    const QString said = "The device did not answer the reset request: check that this is the "
                         "Doser's port. Waiting for its boot loader…";
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.front(), said);
    EXPECT_TRUE(heard->contains(said));
    // The memo tells the stages as ever ("Device resetted" among them); the warning stands
    // beside it, on the status line alone.
    ASSERT_FALSE(memoWhileShown.isEmpty());
    EXPECT_TRUE(memoWhileShown.front().startsWith("Sending RESET request to communication port") ||
                memoWhileShown.front() == "Device resetted")
        << memoWhileShown.join('|').toStdString();
    EXPECT_FALSE(memoWhileShown.join('\n').contains(said));
    EXPECT_EQ(form.Memo1->lines().back(), "Firmware updated");
    EXPECT_TRUE(form.uploadStatusLine->text().startsWith("Firmware updated in "));
    EXPECT_EQ(doser.uploads().size(), 1u);
}

// The status line names the cause the error box explains, never another one.
TEST_F(Upload, TheStatusLineNamesTheErrorBoxsOwnCause) {
    sim::PtyDoser doser;
    const std::string forbidden = devices() + "ttyUSB7";
    std::ofstream(forbidden) << "";
    ::chmod(forbidden.c_str(), 0);
    const std::string group = groupToJoinFor(forbidden);
    const struct {
        const char* name;
        std::string device;
        bool lockHeld;
        bool refused; // the process acts as a user who may not open the device
        std::string boxSays;
        std::string cause;
    } rows[] = {
        {"upload lock", doser.path(), true, false, "Wait until that upload has ended",
         "another ZelmFlash upload is using the device"},
        {"permission", forbidden, false, true, "sudo usermod -aG " + group + " $USER",
         "only members of the group \"" + group + "\" may use the device: join it"},
        {"missing device", devices() + "ttyUSB9", false, false,
         "The device is not connected, or its name has changed.",
         "the device is not connected, or its name has changed"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        errors.clear();
        TForm1& form = openWithImage(row.device, patternImage(300));
        serial::SerialPort otherProgram; // another ZelmFlash, in the middle of its upload
        if (row.lockHeld) {
            otherProgram.SetDeviceName(row.device);
            otherProgram.SetActive(true);
            otherProgram.lockUpload();
        }
        {
            std::optional<ActingAsNobody> nobody;
            if (row.refused) {
                nobody.emplace();
            }
            form.CornerButton2Click(form.CornerButton2);
        }

        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.front().contains(QString::fromStdString(row.boxSays)))
            << errors.front().toStdString();
        EXPECT_EQ(form.uploadStatusLine->text(),
                  "Upload failed: " + QString::fromStdString(row.cause) +
                      ". No block was sent: the Doser's firmware is unchanged.");
    }
}

// Apply and the calibration buttons answer on their own tab, in the window's language, and
// assistive technology hears it.
TEST_F(Upload, TheSettingsTabSaysWhatApplyAndTheCalibrationButtonsDid) {
    sim::PtyDoser doser;
    const std::string missing = devices() + "ttyUSB9";
    const struct {
        const char* language;
        QString opened, sent, refused;
    } rows[] = {
        {"en", "Opened %1 and stored it", "Sent: channel 2, pH 9",
         "Apply failed: the device is not connected, or its name has changed."},
        {"de", "%1 geöffnet und gespeichert", "Gesendet: Kanal 2, pH 9",
         "Anwenden fehlgeschlagen: Das Gerät ist nicht angeschlossen, oder sein Name hat sich "
         "geändert."},
        {"es", "%1 abierto y guardado", "Enviado: canal 2, pH 9",
         "Aplicar falló: el dispositivo no está conectado, o su nombre ha cambiado."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.language);
        ASSERT_TRUE(app::useLanguage(QString::fromLatin1(row.language)));
        errors.clear();
        TForm1& form = open();
        form.show();
        form.TabControl1->setCurrentWidget(form.TabItem2);
        std::unique_ptr<QStringList> heard(listenToNews(form));

        form.ComboEdit1->setText(QString::fromStdString(doser.path()));
        form.CornerButton3Click(form.CornerButton3);
        EXPECT_EQ(form.settingsStatusLine->text(), row.opened.arg(doser.path().c_str()));
        form.Button4->click();
        EXPECT_EQ(form.settingsStatusLine->text(), row.sent);
        form.ComboEdit1->setText(QString::fromStdString(missing));
        form.CornerButton3Click(form.CornerButton3);
        EXPECT_EQ(form.settingsStatusLine->text(), row.refused);

        EXPECT_EQ(errors.size(), 1);
        EXPECT_EQ(*heard,
                  QStringList({row.opened.arg(doser.path().c_str()), row.sent, row.refused}));
    }
    app::useLanguage(QStringLiteral("en"));
}
