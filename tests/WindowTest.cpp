/*
 * Drives the main window through its widgets and handlers, from start-up through Apply and
 * calibration to the loading of image files. A window test lays out the temporary home folder
 * first (device links, settings file, images), because open() runs the start-up that reads it,
 * then presses buttons and compares the port box, the serial port, the memo, the recorded errors
 * and the settings file byte for byte. PtyDevice supplies paths that can be opened as a port and a
 * transcript of what was sent to them. The ErrorBox tests need no main window and call the text
 * helpers or the real error box directly. Tests that switch the language set English again at
 * their end, since later tests compare English texts.
 */
#include "PtyDevice.h"
#include "UnreadableFile.h"
#include "WindowFixture.h"
#include "app/ErrorGuard.h"
#include "app/Language.h"
#include "app/MakerInfo.h"
#include "app/PortBox.h"
#include "app/StatusMemo.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The UTF-8 byte order mark. Apply writes it at the start of the settings file even when the file
// it read had none, so the expected contents below begin with it.
const std::string kBom = "\xEF\xBB\xBF";

// Reads the entries in list order, so one comparison checks their number, order and texts
// together. The descriptions are not part of these texts; descriptionOf gives them.
QStringList entriesOf(const app::PortBox& box) {
    QStringList entries;
    for (int i = 0; i < box.count(); ++i) {
        entries << box.itemText(i);
    }
    return entries;
}

// GoogleTest makes a new object for each test, so each one starts with its own temporary home,
// empty queues and no window. The fixture declares its window last, so the window is destroyed
// before the queues and the folder that its callbacks use.
class Window : public ::testing::Test, public WindowFixture {
protected:
    /// A device node in the fixture's device folder: a link to a character device.
    void plugIn(const std::string& name, const std::string& node = "/dev/null") const {
        // The name is appended directly, as devices() ends in a slash. The default target is a
        // character device, so it is listed, but it is no serial device, so opening it as a port
        // fails. A test that needs a successful opening passes the path of a PtyDevice. An
        // existing name makes create_symlink throw.
        fs::create_symlink(node, devices() + name);
    }
};

/// Runs the window's events until done holds, at most five seconds (a busy machine is slow).
bool eventually(const std::function<bool()>& done) {
    // The steady clock is used so that a change of the system time neither shortens nor stretches
    // the wait. The condition is checked ahead of the deadline in each round: one that already
    // holds passes without running any event, and one met by the last round still counts.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // The 20 ms are an upper limit for one round. With nothing pending the call returns
        // sooner, and the loop simply asks again.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The node fills both path fields and the vendor number is fixed, so callers vary only the product
// and the serial number. Product 0x6001 with serial A901S44C is the adapter that the box names
// usb:0403:6001:A901S44C.
ports::PortInfo usbAdapter(const std::string& node, std::uint16_t product,
                           const std::string& serialNumber) {
    return {node, node, "FT232R USB UART", "FTDI", serialNumber, 0x0403, product};
}

/// Runs a tool (objcopy) that makes a test's file; fails the test when it fails.
void runTool(const QStringList& command) {
    // The first word is the program, the rest its arguments. execute() waits for the end and gives
    // a negative number when the program cannot be started, so a missing tool fails here too. The
    // assertion leaves only this function; the calling test goes on.
    ASSERT_EQ(QProcess::execute(command.front(), command.mid(1)), 0) << command.join(' ').toStdString();
}

} // namespace

TEST_F(Window, StartsWithTheOneDefaultWhenThereIsNoSettingsFile) {
    // Plugged in before open(), so that start-up already finds it and takes it as the default.
    plugIn("ttyUSB0");
    TForm1& form = open();
    EXPECT_EQ(form.windowTitle(), "Firmware Uploader, ver." ZELMFLASH_VERSION);
    EXPECT_EQ(form.Memo1->lines(),
              QStringList({"Firmware Uploader ver." ZELMFLASH_VERSION, app::maker::kCopyrightLine, "",
                           "Please choose Open file to load firmware and upload device."}));
    // Mended: the device used is the one the box shows, not a second default nobody sees.
    EXPECT_EQ(form.vaComm1.DeviceName(), devices() + "ttyUSB0");
    EXPECT_EQ(form.ComboEdit1->text().toStdString(), devices() + "ttyUSB0");
    EXPECT_EQ(form.ComboEdit1->count(), 1);
    EXPECT_FALSE(form.vaComm1.Active());
    EXPECT_EQ(form.TabControl1->currentWidget(), form.TabItem1);
    EXPECT_FALSE(form.CornerButton2->isEnabled());
    EXPECT_FALSE(form.CheckBox1->isChecked());
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(form.size(), QSize(281, 455));
    EXPECT_TRUE(RxText.empty());
    // Showing a default does not store it: the settings file is still absent after start-up.
    EXPECT_FALSE(fs::exists(settingsPath()));
    EXPECT_TRUE(errors.isEmpty());
}

// Mended: without a stored port the box showed the name the Doser's adapter has on macOS, which
// no other system has, and Update failed on it. A stored port is used as stored.
TEST_F(Window, WithoutAStoredPortTheBoxShowsTheFirstAdapterPresentOrNoneWithAdvice) {
    const std::string absent = devices() + "ttyUSB7";
    // A marker, not a path. With two adapters the order is the port list's own, so the expected
    // text is read from the box's first entry at run time instead of being fixed here.
    const std::string firstListed = "the box's first entry";
    struct Row {
        const char* name;
        std::vector<std::string> plugged;
        std::string settings; // empty: no settings file
        std::string shown;
    };
    const Row rows[] = {
        {"no settings file, one adapter", {"ttyUSB0"}, "", devices() + "ttyUSB0"},
        {"no settings file, two adapters", {"ttyACM0", "ttyUSB1"}, "", firstListed},
        {"no port stored, one adapter", {"ttyUSB0"}, "[Other]\nA=1\n", devices() + "ttyUSB0"},
        {"no settings file, no adapter", {}, "", ""},
        {"stored port that is absent", {"ttyUSB0"}, "[DOSER]\nCOM=" + absent + "\n", absent},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one home folder. Without clearing the links and the settings file, an
        // adapter or a stored port of one row would decide what the next one shows.
        fs::remove_all(devices());
        fs::create_directory(devices());
        for (const std::string& name : row.plugged) {
            plugIn(name);
        }
        fs::remove(settingsPath());
        if (!row.settings.empty()) {
            writeSettings(row.settings);
        }
        TForm1& form = open();
        // The stored port that is absent adds no entry: the list holds what is plugged in, while
        // the text may name something else.
        EXPECT_EQ(entriesOf(*form.ComboEdit1).size(), row.plugged.size());
        const std::string shown = row.shown == firstListed
                                      ? entriesOf(*form.ComboEdit1).value(0).toStdString()
                                      : row.shown;
        EXPECT_EQ(form.ComboEdit1->text().toStdString(), shown);
        EXPECT_EQ(form.vaComm1.DeviceName(), shown);
        // The greeting has four lines; a fifth that names the Settings tab is the advice. It is
        // due exactly when the box is empty, which here is the row with neither a stored port nor
        // an adapter. A stored but absent port gets none.
        const bool advised =
            form.Memo1->lines().size() == 5 && form.Memo1->lines().back().contains("Settings tab");
        EXPECT_EQ(advised, shown.empty()) << form.Memo1->lines().join('|').toStdString();
        EXPECT_FALSE(form.ComboEdit1->lineEdit()->placeholderText().isEmpty());
        EXPECT_TRUE(errors.isEmpty());
    }
}

TEST_F(Window, StartUpReadsTheStoredPort) {
    struct Row {
        const char* name;
        std::string file;
        std::string port; // both the port and the box get it
    };
    // The UTF-16 row passes its length because the text holds zero bytes, where a plain C string
    // would end: 2 bytes of byte order mark and 13 characters of 2 bytes make 28. No adapter is
    // plugged in for these rows, so an empty value leaves the box empty.
    const Row rows[] = {
        {"utf-8", kBom + "[DOSER]\nCOM=/dev/cu.a\n", "/dev/cu.a"},
        {"lower case with blanks", "[doser]\r\n com  =  /dev/cu.b   \r\n", "/dev/cu.b"},
        {"utf-16le", std::string("\xFF\xFE[\0D\0O\0S\0E\0R\0]\0\n\0C\0O\0M\0=\0x\0", 28), "x"},
        {"empty value", "[DOSER]\nCOM=\n", ""},
    };
    for (const auto& row : rows) {
        writeSettings(row.file);
        TForm1& form = open();
        EXPECT_EQ(form.vaComm1.DeviceName(), row.port) << row.name;
        EXPECT_EQ(form.ComboEdit1->text().toStdString(), row.port) << row.name;
        EXPECT_TRUE(errors.isEmpty()) << row.name;
        EXPECT_EQ(readSettings(), row.file) << row.name << ": start-up never writes";
    }
}

TEST_F(Window, AnUndecodableSettingsFileIsReportedAndStartUpGoesOnWithTheDefaults) {
    writeSettings("[DOSER]\nCOM=\xC3\x28\n");
    plugIn("ttyUSB0");
    TForm1& form = open();
    EXPECT_EQ(errors, QStringList(QString::fromStdString(
                          "Cannot open file \"" + settingsPath() +
                          "\". Line 2: No mapping for the Unicode character exists in the target "
                          "multi-byte code page.\nSettings file: " +
                          settingsPath())));
    EXPECT_EQ(form.vaComm1.DeviceName(), devices() + "ttyUSB0");
    // Four lines are the plain greeting: the adapter was found, so no advice is added, and the
    // report goes to the error box and not to the memo.
    EXPECT_EQ(form.Memo1->lines().size(), 4);
}

// Reported as a file that cannot be read, as an undecodable one is: never passed over as if
// there were no file, and a FIFO is not opened, so start-up does not wait for a writer.
TEST_F(Window, ASettingsFileThatIsNoRegularFileIsReportedAndStartUpGoesOnWithTheDefaults) {
    // Each row puts something else at the same path, so the set-up is a function run after the
    // path was cleared. The texts are built here because they contain this test's temporary
    // folder.
    const struct {
        const char* name;
        std::function<void()> prepare;
        std::string reasonAndFile;
    } rows[] = {
        {"a folder", [this] { fs::create_directory(settingsPath()); },
         "It is a folder, not a regular file.\nSettings file: " + settingsPath()},
        {"a FIFO", [this] { ASSERT_EQ(::mkfifo(settingsPath().c_str(), 0644), 0); },
         "It is a FIFO, not a regular file.\nSettings file: " + settingsPath()},
        {"a link to a device", [this] { fs::create_symlink("/dev/null", settingsPath()); },
         "It is a device node, not a regular file.\nSettings file: " + settingsPath() +
             ", a link to /dev/null"},
    };
    plugIn("ttyUSB0");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Copes with all that a row can leave: a folder, a FIFO, a link, or nothing before the
        // first row. A link is removed itself and not followed, so /dev/null stays untouched.
        fs::remove_all(settingsPath());
        row.prepare();
        errors.clear();
        TForm1& form = open();
        EXPECT_EQ(errors,
                  QStringList(QString::fromStdString("Cannot open file \"" + settingsPath() +
                                                     "\". " + row.reasonAndFile)));
        EXPECT_EQ(form.vaComm1.DeviceName(), devices() + "ttyUSB0");
        EXPECT_EQ(form.Memo1->lines().size(), 4);
    }
}

// Without a stored port, the box shows the adapter present; here a node that is no serial
// device, so the opening fails at once and names it.
TEST_F(Window, BeforeTheFirstApplyAnUploadOpensTheDeviceTheBoxShows) {
    plugIn("ttyUSB0");
    const std::string image = home() + "/image.bin";
    // 300 bytes are above the smallest size that can be sent, 11 bytes, so the image loads and the
    // upload gets as far as opening the port.
    std::ofstream(image) << std::string(300, '\xA5');
    chosenFiles.push_back(QString::fromStdString(image));
    TForm1& form = open();
    // Calls the handler directly. Unlike click(), this also runs when the button is disabled.
    form.CornerButton1Click(form.CornerButton1);
    form.CornerButton2Click(form.CornerButton2);
    // Exactly one error shows that the loading went well and only the opening failed.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(form.ComboEdit1->text().toStdString(), devices() + "ttyUSB0");
    EXPECT_TRUE(errors[0].contains("Device: " + form.ComboEdit1->text() + "\n"))
        << errors[0].toStdString();
}

// Mended: an empty box was opened as the file "", whose error said nothing of what to do.
TEST_F(Window, UpdateAndApplyWithNoDeviceChosenSayWhereToChooseOneAndOpenNothing) {
    const std::string image = home() + "/image.bin";
    std::ofstream(image) << std::string(300, '\xA5');
    chosenFiles.push_back(QString::fromStdString(image));
    TForm1& form = open();
    // The case depends on this: nothing is plugged in or stored, so the box starts out empty.
    ASSERT_EQ(form.ComboEdit1->text(), "");
    form.CornerButton1Click(form.CornerButton1);
    const struct {
        const char* name;
        // Both handlers are run against the same window, with an image loaded so that Update has
        // something to send and stops for the missing device alone.
        std::function<void()> press;
    } rows[] = {
        {"Update", [&form] { form.CornerButton2Click(form.CornerButton2); }},
        {"Apply", [&form] { form.CornerButton3Click(form.CornerButton3); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        errors.clear();
        row.press();
        ASSERT_EQ(errors.size(), 1);
        const QStringList lines = errors.front().split(u'\n');
        EXPECT_EQ(lines.front(), "No device is chosen.");
        EXPECT_TRUE(lines.back().contains("Settings tab")) << errors.front().toStdString();
        // Refusing must leave no trace: no name given to the port, nothing opened, and no settings
        // file that would hold an empty port for the next start.
        EXPECT_EQ(form.vaComm1.DeviceName(), "");
        EXPECT_FALSE(form.vaComm1.Active());
        EXPECT_FALSE(fs::exists(settingsPath())) << "nothing is stored";
    }
}

TEST_F(Window, PortListComesFromTheDeviceFolderAndSelectsTheStoredPortIgnoringCase) {
    fs::create_directory(devices() + "cu.folder"); // a folder is never a device
    plugIn("cu.usbserial-1");
    std::ofstream(devices() + "ttyUSB9"); // a plain file is no device either
    std::ofstream(devices() + "ttyS0");
    // Stored in capitals while the link is in lower case, so the entry can be found only by a
    // comparison that ignores case.
    writeSettings("[DOSER]\nCOM=" + devices() + "CU.USBSERIAL-1\n");
    TForm1& form = open();
    EXPECT_EQ(entriesOf(*form.ComboEdit1),
              QStringList(QString::fromStdString(devices() + "cu.usbserial-1")));
    EXPECT_EQ(form.ComboEdit1->selectedIndex(), 0);
    // Selecting the matching entry does not rewrite the text: index 0 is selected, yet the box
    // keeps the spelling that was stored.
    EXPECT_EQ(form.ComboEdit1->text().toStdString(), devices() + "CU.USBSERIAL-1");
}

TEST_F(Window, PortListEndsWithTheStableNamesOfTheAdapters) {
    plugIn("ttyUSB0");
    fs::create_directories(devices() + "serial/by-id");
    // A relative link target counts from the link's own folder: two levels up from serial/by-id is
    // the device folder. Both names thus lead to the same node, and both are listed, the stable
    // one last.
    fs::create_symlink("../../ttyUSB0", devices() + "serial/by-id/usb-FTDI_FT232R_A901S44C-if00");
    TForm1& form = open();
    EXPECT_EQ(entriesOf(*form.ComboEdit1),
              QStringList({QString::fromStdString(devices() + "ttyUSB0"),
                           QString::fromStdString(devices() +
                                                  "serial/by-id/usb-FTDI_FT232R_A901S44C-if00")}));
}

TEST_F(Window, PortListNamesTheDevicesAndAddsThoseTheSystemKnowsAfterTheOthers) {
    PtyDevice adapter, boardUart;
    plugIn("ttyUSB0", adapter.path());
    plugIn("serial0", boardUart.path()); // a Raspberry Pi's alias of its own port
    // One port of each kind. The first is the node behind ttyUSB0, so it describes that entry and
    // adds none. The second is listed under its own path although serial0 also leads to it. The
    // third is to be left out.
    systemPorts = {usbAdapter(adapter.path(), 0x6001, "A901S44C"),
                   {boardUart.path(), boardUart.path(), "", "", "", {}, {}},
                   {home() + "/not-a-device", home() + "/not-a-device", "ghost", "", "", {}, {}}};
    // The file exists, so the third port is dropped for being a plain file and not for being
    // absent.
    std::ofstream(home() + "/not-a-device");
    writeSettings("[DOSER]\nCOM=/dev/typed\n");
    TForm1& form = open();
    form.show(); // the names come once the window has been painted
    // A position inside the typed text, checked again at the end: filling the list must not
    // disturb someone who is typing.
    form.ComboEdit1->lineEdit()->setCursorPosition(3);
    ASSERT_TRUE(eventually([&] { return form.ComboEdit1->count() == 3; }));

    EXPECT_EQ(entriesOf(*form.ComboEdit1),
              QStringList({QString::fromStdString(devices() + "ttyUSB0"),
                           QString::fromStdString(boardUart.path()),
                           QString::fromStdString(devices() + "serial0")}));
    // The description joins product, maker, serial number and the two USB numbers as four hex
    // digits each, so 0x0403 and 0x6001 give 0403:6001. A port with none of these gets an empty
    // description, not a row of commas.
    EXPECT_EQ(form.ComboEdit1->descriptionOf(0), "FT232R USB UART, FTDI, A901S44C, 0403:6001");
    EXPECT_EQ(form.ComboEdit1->descriptionOf(1), "");
    EXPECT_EQ(form.ComboEdit1->text(), "/dev/typed") << "the entries' texts stay the paths";
    EXPECT_EQ(form.ComboEdit1->lineEdit()->cursorPosition(), 3);
}

TEST_F(Window, PortListFollowsAnAdapterPluggedInAndPulledOutWhileTheWindowRuns) {
    PtyDevice first, second;
    plugIn("ttyUSB0", first.path());
    TForm1& form = open();
    form.show();
    // Picks the adapter as a user would, so that the text has an entry to stay with when the list
    // changes.
    form.ComboEdit1->selectIndex(0);
    const QString chosen = form.ComboEdit1->text();

    plugIn("ttyACM0", second.path());
    // No call asks for a new list here; the window has to notice the new link by itself while its
    // events run.
    EXPECT_TRUE(eventually([&] { return form.ComboEdit1->count() == 2; }));
    EXPECT_EQ(form.ComboEdit1->text(), chosen);
    // Compares the text at the selected index and not the index, because the new adapter may sort
    // before the chosen one and shift it.
    EXPECT_EQ(form.ComboEdit1->itemText(form.ComboEdit1->selectedIndex()), chosen);

    form.ComboEdit1->setText("/dev/being-typed");
    // Removes only the link. The device behind it stays open in this test, as the list goes by the
    // names in the folder.
    fs::remove(devices() + "ttyUSB0");
    EXPECT_TRUE(eventually([&] { return form.ComboEdit1->count() == 1; }));
    EXPECT_EQ(entriesOf(*form.ComboEdit1),
              QStringList(QString::fromStdString(devices() + "ttyACM0")));
    EXPECT_EQ(form.ComboEdit1->text(), "/dev/being-typed");
    // The typed text matches no entry, so nothing is selected, and the adapter that is left does
    // not take the place of the text.
    EXPECT_EQ(form.ComboEdit1->selectedIndex(), -1);
}

// Apply uses what the box shows. Mended: a typed path that matches no entry used to be
// replaced by the first entry, which was stored and then sent the next upload.
TEST_F(Window, ApplyStoresAndOpensWhatTheBoxShows) {
    PtyDevice listedDevice, typedDevice;
    const std::string listed = devices() + "cu.doser";
    fs::create_symlink(listedDevice.path(), listed);
    struct Row {
        const char* name;
        std::string typed;
        bool emptyList;
        std::string used;
    };
    // The column used is what has to appear everywhere afterwards: in the port, the box, the
    // settings file and the memo. The list gives way to the typed text in each row but the one
    // with an empty box, where its first entry is taken.
    const Row rows[] = {
        {"matching entry", listed, false, listed},
        {"typed path that matches no entry is used as typed (mended)", typedDevice.path(), false,
         typedDevice.path()},
        {"empty box takes the first entry", "", false, listed},
        {"typed path with an empty list", typedDevice.path(), true, typedDevice.path()},
    };
    for (const auto& row : rows) {
        TForm1& form = open();
        if (row.emptyList) {
            // Empties the list after start-up filled it, so a typed path has no entry to match or
            // to be replaced by.
            form.ComboEdit1->setPorts({});
        }
        // Set in every row, because open() has already filled the box from the settings that the
        // row before stored.
        form.ComboEdit1->setText(QString::fromStdString(row.typed));
        form.CornerButton3Click(form.CornerButton3);
        EXPECT_TRUE(errors.isEmpty()) << row.name << ": " << errors.join(' ').toStdString();
        EXPECT_TRUE(form.vaComm1.Active()) << row.name;
        EXPECT_EQ(form.vaComm1.DeviceName(), row.used) << row.name;
        EXPECT_EQ(form.ComboEdit1->text().toStdString(), row.used) << row.name;
        // The whole file is compared: the mark, the section, its one key and the blank line that
        // ends a section.
        EXPECT_EQ(readSettings(), kBom + "[DOSER]\nCOM=" + row.used + "\n\n") << row.name;
        EXPECT_EQ(form.Memo1->lines().back().toStdString(), "Open: " + row.used) << row.name;
    }
}

// The fast transfer is stored beside the port as FAST=1. A file that never had the key keeps its
// old contents while the box is off, and only "1" reads as on.
TEST_F(Window, ApplyStoresTheFastTransferBesideThePortAndStartUpReadsItBack) {
    PtyDevice device;
    const std::string com = "COM=" + device.path() + "\n";
    // Turning the box off writes FAST=0 if the key exists but adds no key if it does not. A kept
    // key is written back in capitals without blanks, so "fast = 1" becomes FAST=1, while the
    // section name keeps its case. The value "yes" reads as off, and since the box stays off it is
    // left as it was.
    const struct {
        const char* name;
        std::string file;
        bool readsOn;
        bool chosen;
        std::string written;
    } rows[] = {
        {"no key, left off", "[DOSER]\n" + com, false, false, kBom + "[DOSER]\n" + com + "\n"},
        {"no key, turned on", "[DOSER]\n" + com, false, true,
         kBom + "[DOSER]\n" + com + "FAST=1\n\n"},
        {"on, turned off", "[DOSER]\n" + com + "FAST=1\n", true, false,
         kBom + "[DOSER]\n" + com + "FAST=0\n\n"},
        {"on in lower case with blanks, kept on", "[doser]\n" + com + "fast = 1\n", true, true,
         kBom + "[doser]\n" + com + "FAST=1\n\n"},
        {"another value reads as off and stays", "[DOSER]\nFAST=yes\n" + com, false, false,
         kBom + "[DOSER]\nFAST=yes\n" + com + "\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        writeSettings(row.file);
        TForm1& form = open();
        EXPECT_EQ(form.fastTransferBox->isChecked(), row.readsOn);
        EXPECT_EQ(form.fastTransferBox->parentWidget(), form.TabItem2);
        form.fastTransferBox->setChecked(row.chosen);
        form.CornerButton3Click(form.CornerButton3);
        EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
        EXPECT_EQ(readSettings(), row.written);
        // This open() replaces the window, so form must not be used after this line.
        EXPECT_EQ(open().fastTransferBox->isChecked(), row.chosen) << "read back at start-up";
    }
}

// Mended: a stored device that is not plugged in used to be replaced by the first device found.
TEST_F(Window, ApplyKeepsAStoredDeviceThatIsNotPresentAndSaysItIsNotConnected) {
    PtyDevice other;
    plugIn("cu.other", other.path());
    const std::string unplugged = devices() + "ttyUSB7";
    writeSettings("[DOSER]\nCOM=" + unplugged + "\n");
    TForm1& form = open();
    // Makes sure that the stored port is not in the list, although another device is; the refusal
    // below depends on both.
    ASSERT_EQ(form.ComboEdit1->selectedIndex(), -1);
    form.CornerButton3Click(form.CornerButton3);
    EXPECT_EQ(errors, QStringList(QString::fromStdString(
                          "No such file or directory.\nDevice: " + unplugged +
                          "\nThe device is not connected, or its name has changed.\n"
                          "Serial devices present now:\n    " +
                          devices() + "cu.other")));
    EXPECT_EQ(form.vaComm1.DeviceName(), unplugged);
    EXPECT_FALSE(form.vaComm1.Active());
    // The port stays stored although it could not be opened, so the setting fits again once the
    // device is back under that name.
    EXPECT_EQ(readSettings(), kBom + "[DOSER]\nCOM=" + unplugged + "\n\n");
    // The device that is present was offered as advice only; not a byte went to it.
    EXPECT_EQ(other.transcript(), "");
}

// A built-in port (a real ttyS0) is named by the system, not by the adapters' names: the advice
// for a missing device lists it as the port list does, in every language.
TEST_F(Window, AMissingDeviceIsAnsweredWithTheDevicesThePortListShows) {
    PtyDevice builtIn;
    // The device folder stays empty, so the one entry in the list can come only from the system's
    // ports.
    systemPorts = {{builtIn.path(), builtIn.path(), "", "", "", {}, {}}};
    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(app::useLanguage(QString::fromLatin1(language)));
        errors.clear();
        TForm1& form = open();
        form.show(); // the system's ports join the list once the window has been painted
        // The entry has to be there before Apply, as the advice is compared with it afterwards.
        ASSERT_TRUE(eventually([&] { return form.ComboEdit1->count() == 1; }));
        form.ComboEdit1->setText("/nonexistent/ttyUSB7");
        form.CornerButton3Click(form.CornerButton3);
        ASSERT_EQ(errors.size(), 1);
        const QStringList lines = errors.front().split(u'\n');
        // Only the last line is compared, the device indented by four spaces. The lines above it
        // are translated, so this check holds for both languages.
        EXPECT_EQ(lines.back(), "    " + form.ComboEdit1->itemText(0))
            << errors.front().toStdString();
        EXPECT_EQ(form.ComboEdit1->itemText(0).toStdString(), builtIn.path());
    }
    app::useLanguage(QStringLiteral("en"));
}

TEST_F(Window, ApplyFindsTheAdapterNamedByItsUsbIdentityAndStoresTheName) {
    PtyDevice adapter, another;
    plugIn("ttyUSB0", adapter.path());
    plugIn("ttyUSB1", another.path());
    // The two adapters share vendor and product and differ in the serial number alone, so a name
    // without it cannot tell them apart.
    systemPorts = {usbAdapter(adapter.path(), 0x6001, "A901S44C"),
                   usbAdapter(another.path(), 0x6001, "B77")};
    TForm1& form = open();
    form.ComboEdit1->setText("usb:0403:6001:A901S44C");
    form.CornerButton3Click(form.CornerButton3);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
    EXPECT_TRUE(form.vaComm1.Active());
    // The port gets the node that was found, while the settings keep the USB name. The name is
    // therefore looked up again at the next use, whatever node the adapter has by then.
    EXPECT_EQ(form.vaComm1.DeviceName(), devices() + "ttyUSB0");
    EXPECT_EQ(readSettings(), kBom + "[DOSER]\nCOM=usb:0403:6001:A901S44C\n\n");
    EXPECT_EQ(form.Memo1->lines().back().toStdString(), "Open: " + devices() + "ttyUSB0");

    // Without the serial number the name fits both adapters. Apply then picks neither: the error
    // lists them with their full names to choose from, and the port that was open before is
    // closed.
    form.ComboEdit1->setText("usb:0403:6001");
    form.CornerButton3Click(form.CornerButton3);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QString::fromStdString(devices() + "ttyUSB1")));
    EXPECT_TRUE(errors[0].contains("usb:0403:6001:B77"));
    EXPECT_FALSE(form.vaComm1.Active());
    EXPECT_EQ(adapter.transcript() + another.transcript(), "");
}

TEST_F(Window, ApplyKeepsOtherSectionsAndSwitchesAnOpenPort) {
    PtyDevice first, second;
    // Shows what a rewrite keeps and what it does not. Sections stay in order, doser keeps its
    // lower case, and B without an equals sign survives. The comment line is gone, "A = 1" becomes
    // "A=1", "com" becomes "COM", and each section ends with a blank line.
    writeSettings("; comment\n[Other]\nA = 1\n\n[doser]\ncom=" + first.path() + "\n[Last]\nB\n");
    TForm1& form = open();
    form.CornerButton3Click(form.CornerButton3);
    ASSERT_TRUE(form.vaComm1.Active());
    // The first device is still open here, so the second Apply has to change the port from one
    // device to the other.
    form.ComboEdit1->setText(QString::fromStdString(second.path()));
    form.CornerButton3Click(form.CornerButton3);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
    EXPECT_EQ(form.vaComm1.DeviceName(), second.path());
    EXPECT_TRUE(form.vaComm1.Active());
    EXPECT_EQ(readSettings(),
              kBom + "[Other]\nA=1\n\n[doser]\nCOM=" + second.path() + "\n\n[Last]\nB\n\n");
}

TEST_F(Window, ApplyToADeviceThatCannotBeOpenedReportsItAndKeepsTheSetting) {
    TForm1& form = open();
    plugIn("ttyUSB1"); // plugged in after start-up
    form.ComboEdit1->setText("/nonexistent/cu.x");
    form.CornerButton3Click(form.CornerButton3);
    // The advice names ttyUSB1, which was not there at start-up, so it rests on a later look at
    // the devices than the one made by open().
    EXPECT_EQ(errors, QStringList(QString::fromStdString(
                          "No such file or directory.\n"
                          "Device: /nonexistent/cu.x\n"
                          "The device is not connected, or its name has changed.\n"
                          "Serial devices present now:\n    " +
                          devices() + "ttyUSB1")));
    EXPECT_FALSE(form.vaComm1.Active());
    // A failed opening does not undo the storing: the path is in the file although the port stays
    // closed.
    EXPECT_EQ(readSettings(), kBom + "[DOSER]\nCOM=/nonexistent/cu.x\n\n");
    EXPECT_FALSE(form.Memo1->lines().back().startsWith("Open:"));
}

TEST_F(Window, ApplyRefusesASettingsFileThatLinksToAFifoAndTouchesNothing) {
    PtyDevice device;
    const std::string fifo = home() + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // The settings path itself is only a link here, so the check has to look at what it leads to;
    // the message names both.
    fs::create_symlink(fifo, settingsPath());
    TForm1& form = open();
    form.ComboEdit1->setText(QString::fromStdString(device.path()));
    form.CornerButton3Click(form.CornerButton3);
    const QString refusal = QString::fromStdString(
        "Cannot open file \"" + settingsPath() + "\". It is a FIFO, not a regular file.\n" +
        "Settings file: " + settingsPath() + ", a link to " + fifo);
    EXPECT_EQ(errors, QStringList({refusal, refusal})) << "at start-up, then at Apply";
    EXPECT_FALSE(form.vaComm1.Active());
    // Link and FIFO are both still there: Apply neither replaced the link with a regular file nor
    // wrote through it.
    EXPECT_TRUE(fs::is_symlink(settingsPath()));
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(Window, ClosingDuringApplysWaitEndsTheProgramWithoutOpeningThePort) {
    PtyDevice device;
    TForm1& form = open();
    form.show();
    form.ComboEdit1->setText(QString::fromStdString(device.path()));
    // Both clicks are queued before exec(), so they arrive inside the event loop. Apply starts at
    // once, and the click at 100 ms is handled while Apply is still waiting, since that wait goes
    // on running events.
    QTimer::singleShot(0, &form, [&form] { form.CornerButton3->click(); });
    QTimer::singleShot(100, &form, [&form] { form.CornerButton4->click(); });
    QTimer::singleShot(5000, qApp, [] { QApplication::exit(1); }); // a hang fails, not blocks
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(QApplication::exec(), 0);
    // The program has to end soon after the click at 100 ms and not sit out the rest of its
    // waiting. The limit leaves some room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms);
    EXPECT_FALSE(form.vaComm1.Active());
    EXPECT_TRUE(errors.isEmpty());
    // The port was stored although the wait was cut short: only the opening is given up.
    EXPECT_EQ(readSettings(), kBom + "[DOSER]\nCOM=" + device.path() + "\n\n");
}

// The device never answers a calibration line: the memo says which one went out.
TEST_F(Window, CalibrationButtonsSendTheirCommandLinesAndSaySo) {
    PtyDevice device;
    TForm1& form = open();
    form.ComboEdit1->setText(QString::fromStdString(device.path()));
    // Opens the port first; before that, the calibration buttons report an error and send nothing.
    form.CornerButton3Click(form.CornerButton3);
    ASSERT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
    EXPECT_EQ(form.Memo1->lines().back().toStdString(), "Open: " + device.path());
    // Button4 comes twice: a repeated press sends its line again and adds a second memo line, even
    // though the text is the same.
    const struct {
        QPushButton* button;
        std::string line;
        QString said;
    } rows[] = {{form.Button1, "#150\r", "Sent: channel 1, pH 7"},
                {form.Button2, "#151\r", "Sent: channel 1, pH 9"},
                {form.Button3, "#152\r", "Sent: channel 2, pH 7"},
                {form.Button4, "#153\r", "Sent: channel 2, pH 9"},
                {form.Button4, "#153\r", "Sent: channel 2, pH 9"}};
    std::string expected;
    for (const auto& row : rows) {
        const qsizetype linesBefore = form.Memo1->lines().size();
        row.button->click();
        expected += row.line;
        // The bytes reach the device some time after the click, so the test waits for the total so
        // far: 5 bytes after the first row and 25 after the last.
        EXPECT_TRUE(device.waitForBytes(expected.size())) << row.line;
        EXPECT_EQ(form.Memo1->lines().size(), linesBefore + 1) << row.line;
        EXPECT_EQ(form.Memo1->lines().back(), row.said) << row.line;
    }
    // Compared as a whole at the end, so that extra bytes between the lines or a wrong order would
    // show as well.
    EXPECT_EQ(device.transcript(), expected);
    EXPECT_TRUE(errors.isEmpty());
}

// Mended: a press before Apply showed only the closed-port message, with no word of what to do.
TEST_F(Window, CalibrationBeforeApplyShowsTheClosedPortErrorAndSaysToPressApply) {
    const struct {
        const char* language;
        QString shown;
    } cases[] = {
        {"en", "Can't perform this operation on a closed port.\n"
               "The port is not open yet: press \"Apply\" on the Settings tab first."},
        {"de", "Der Anschluss ist noch nicht geöffnet: zuerst drücken Sie „Anwenden“ auf der "
               "Registerkarte „Einstellungen“."},
        {"es", "El puerto aún no está abierto: primero pulse «Aplicar» en la pestaña «Ajustes»."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // Set before open(), as the window is built with the texts of the language in use.
        ASSERT_TRUE(app::useLanguage(QString::fromLatin1(c.language)));
        errors.clear();
        TForm1& form = open();
        const QStringList memoBefore = form.Memo1->lines();
        form.Button1->click();
        ASSERT_EQ(errors.size(), 1);
        // In English the whole message is compared. The other rows hold only the advice, so there
        // the message has to end with it on a line of its own.
        if (QLatin1String(c.language) == QLatin1String("en")) {
            EXPECT_EQ(errors.front(), c.shown);
        } else { // the serial part's own message is translated apart from the advice
            EXPECT_TRUE(errors.front().endsWith(u'\n' + c.shown)) << errors.front().toStdString();
        }
        EXPECT_EQ(form.Memo1->lines(), memoBefore) << "nothing was sent";
    }
    app::useLanguage(QStringLiteral("en"));
}

TEST(ErrorBox, AddsAFullStopOnlyAfterCharactersAboveIt) {
    // The rule goes by character code. The full stop is 0x2E; "y" and "7" (0x37) lie above it and
    // get one, while ")" (0x29) lies below and gets none. A full stop is not above itself, so it
    // is not doubled, and an empty message stays empty.
    const std::pair<QString, QString> rows[] = {
        {"Device busy", "Device busy."}, {"Done.", "Done."}, {"Odd (x)", "Odd (x)"},
        {"Ends in 7", "Ends in 7."},     {"", ""},
    };
    for (const auto& [message, shown] : rows) {
        EXPECT_EQ(app::errorBoxText(message), shown) << message.toStdString();
    }
}

TEST(ErrorBox, ShortensOnlyWordsTooWideForTheBoxInTheirMiddle) {
    const QFontMetrics font(QApplication::font());
    // The limit is measured in the font in use and not set as a number of pixels. A word of forty
    // "x" fits it exactly, so the row with two such words shows that the limit holds for each word
    // and not for the line.
    const int widest = font.horizontalAdvance(QString(40, u'x'));
    const QString host(2000, u'h');
    const struct {
        QString report;
        QString begins, ends; // of what the box shows; the whole report when it fits
    } rows[] = {
        {"Device busy.\nDevice: /dev/ttyUSB0", "Device busy.\nDevice: /dev/ttyUSB0", ""},
        {QString(40, u'x') + " " + QString(40, u'x'), QString(40, u'x') + " " + QString(40, u'x'),
         ""},
        {"Check the host name " + host + ", or give the server's IP address.",
         "Check the host name hh", "hh, or give the server's IP address."},
        {"socket://" + host + ":4000\nthe host " + host + " is unknown", "socket://hh",
         "hh is unknown"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.report.left(40).toStdString());
        const QString shown = app::errorBoxSummary(row.report, font, widest);
        // An empty end marks a report whose words all fit; it has to come back unchanged.
        if (row.ends.isEmpty()) {
            EXPECT_EQ(shown, row.report);
            continue;
        }
        EXPECT_TRUE(shown.startsWith(row.begins)) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(row.ends)) << shown.toStdString();
        // U+2026 is the ellipsis that stands for the part taken out of the middle.
        EXPECT_TRUE(shown.contains(QChar(0x2026)));
        // Shortening must not join lines: the last row has two long words on two lines and keeps
        // its one line break.
        EXPECT_EQ(shown.count(u'\n'), row.report.count(u'\n'));
        // Checks each word between blanks and line breaks, the shortened ones with their ellipsis
        // included, since one that is too wide could not be wrapped.
        for (const QString& word : shown.split(QRegularExpression(QStringLiteral("\\s")))) {
            EXPECT_LE(font.horizontalAdvance(word), widest) << word.toStdString();
        }
    }
}

// A host name of 2000 characters cannot be wrapped at a space: it ran off the box, and the rest
// of it could not be read anywhere.
TEST(ErrorBox, AVeryLongErrorFitsTheBoxAndKeepsItsWholeTextInTheDetails) {
    const QString host(2000, u'a');
    const QString report = "socket://" + host + ":4000: cannot find the host " + host +
                           " (Name or service not known).\nDevice: socket://" + host +
                           ":4000\nCheck the host name " + host +
                           ", or give the server's IP address.";
    QString details;
    int labelWidth = 0, labelHeight = 0;
    QSize textSize; // what the label's text needs at least, and its height at the label's width
    QRect box, screen;
    // Queued first, because showError() below returns only after the box is closed. The function
    // runs inside the box's own event loop, measures it and closes it, so the local variables that
    // it fills by reference are still alive.
    QTimer::singleShot(0, qApp, [&] {
        auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        QCoreApplication::sendPostedEvents(); // lays the box out, as its first paint would
        details = shown->detailedText();
        // This is the object name that Qt gives to the text label of a QMessageBox.
        const auto* label = shown->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        labelWidth = label->width();
        labelHeight = label->height();
        // A label does not report that it cuts its text, so its needs are taken here: the least
        // width that holds its longest word, and the height of the wrapped text at the width that
        // it really got.
        textSize = QSize(label->minimumSizeHint().width(), label->heightForWidth(labelWidth));
        box = shown->frameGeometry();
        screen = shown->screen()->availableGeometry();
        shown->accept();
    });
    // The real environment is used, as the fixture would only record the message and show no box.
    TForm1::Environment::system().showError(nullptr, report);

    EXPECT_LE(textSize.width(), labelWidth) << "no word runs off the box";
    EXPECT_LE(textSize.height(), labelHeight) << "no line is cut off below";
    EXPECT_LE(box.width(), screen.width());
    EXPECT_LE(box.height(), screen.height());
    // What the box shows may be shortened; the details must hold every character of the report.
    EXPECT_EQ(details, report);
}

TEST_F(Window, OpenFileLoadsTheImageAndKeepsEverythingWhenItCannot) {
    const std::string first = home() + "/first.bin", second = home() + "/second.img";
    const std::string tooLarge = home() + "/large.bin", fifo = home() + "/fifo.bin";
    const std::string empty = home() + "/empty.bin", tooSmall = home() + "/small.bin";
    const std::string elf = home() + "/fw.elf", aboveZero = home() + "/flash.hex";
    const std::string notes = home() + "/notes.bin";
    // Eleven bytes is the smallest size accepted. The files of 10 and 256000 bytes below lie just
    // outside the range of 11 to 255999, so both limits are tested at their edge.
    std::ofstream(first, std::ios::binary) << std::string(11, '\x02');
    // Named .bin although it is text, so it is the content that leads to the question and not the
    // suffix.
    std::ofstream(notes, std::ios::binary) << "Release notes for the Doser firmware 2.1\n";
    runTool({"objcopy", "-I", "binary", "-O", "elf32-little", QString::fromStdString(first),
             QString::fromStdString(elf)});
    // Moves the same eleven bytes up to 0x8000, so the file is valid Intel HEX and only its start
    // address is refused.
    runTool({"objcopy", "-I", "binary", "-O", "ihex", "--change-addresses", "0x8000",
             QString::fromStdString(first), QString::fromStdString(aboveZero)});
    std::ofstream(empty, std::ios::binary) << "";
    std::ofstream(tooSmall, std::ios::binary) << std::string(10, '\x42');
    std::ofstream(second, std::ios::binary) << std::string(300, '\x07');
    std::ofstream(tooLarge, std::ios::binary) << std::string(256000, '\x01');
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const QStringList loadedSecond = {"Firmware file loaded.", "Program size: 300 bytes.",
                                      "Now push Update button to write Firmware into Zelmaris "
                                      "Doser memory."};
    TForm1& form = open();

    // One path is taken from the queue for each click.
    chosenFiles = {QString::fromStdString(first), QString::fromStdString(second)};
    form.CornerButton1->click();
    EXPECT_EQ(form.Memo1->lines().at(1), "Program size: 11 bytes.");
    form.CornerButton1->click();
    // The whole memo equals the lines of the second file: loading an image replaces the earlier
    // lines, whereas a refusal in the rows below adds to them.
    EXPECT_EQ(form.Memo1->lines(), loadedSecond);
    EXPECT_TRUE(form.CornerButton2->isEnabled());

    // The loaded image keeps its name: an upload names the file it sends.
    struct Row {
        const char* name;
        std::deque<QString> chosen;
        QStringList errors;
        QString addedLine; // what the memo gains below the earlier lines
    };
    // All rows run against one window with second.img loaded, and none may change that image. Each
    // states what goes to the error box and what the memo gains. The too large file, the ELF file
    // and the HEX file add a memo line; the others report in the box alone or, for the cancelled
    // choices, not at all.
    const Row rows[] = {
        {"cancelled", {}, {}, {}},
        {"cannot be opened",
         {QString::fromStdString(home() + "/gone.bin")},
         {QString::fromStdString("Cannot open file \"" + home() +
                                 "/gone.bin\". No such file or directory.")},
         {}},
        {"a FIFO, which would wait for a writer",
         {QString::fromStdString(fifo)},
         {QString::fromStdString("Cannot open file \"" + fifo +
                                 "\". It is a FIFO, not a regular file.")},
         {}},
        // Never sent: the upload would reset the device and leave it in its boot loader.
        {"empty",
         {QString::fromStdString(empty)},
         {QString::fromStdString("Cannot load file \"" + empty +
                                 "\". It has 0 bytes; the smallest image that can be sent has "
                                 "11 bytes.")},
         {}},
        {"too small to send",
         {QString::fromStdString(tooSmall)},
         {QString::fromStdString("Cannot load file \"" + tooSmall +
                                 "\". It has 10 bytes; the smallest image that can be sent has "
                                 "11 bytes.")},
         {}},
        // Reported in the box as the others are; the memo line stays in view after it.
        {"too large",
         {QString::fromStdString(tooLarge)},
         {QString::fromStdString("Cannot load file \"" + tooLarge +
                                 "\". It has 256000 bytes; the largest image that can be sent "
                                 "has 255999 bytes.")},
         "Firmware file is too large: 256000 bytes; the limit is 255999 bytes."},
        // What is plainly no image is refused for what it is, and the memo keeps why.
        {"an ELF program",
         {QString::fromStdString(elf)},
         {QString::fromStdString("Cannot load file \"" + elf +
                                 "\". It is an ELF program file, not a firmware image: convert "
                                 "it with objcopy -O binary, or choose the .bin.")},
         QString::fromStdString("Cannot load file \"" + elf +
                                "\". It is an ELF program file, not a firmware image: convert "
                                "it with objcopy -O binary, or choose the .bin")},
        // Where the Doser's image begins is not the window's to guess.
        {"Intel HEX whose data starts above 0",
         {QString::fromStdString(aboveZero)},
         {QString::fromStdString("Cannot load file \"" + aboveZero +
                                 "\". The data starts at address 0x8000, not at 0, so where the "
                                 "Doser's image begins is not known.")},
         QString::fromStdString("Cannot load file \"" + aboveZero +
                                "\". The data starts at address 0x8000, not at 0, so where the "
                                "Doser's image begins is not known")},
        // Asked first; Escape, as Cancel, leaves everything as it was.
        {"text, not loaded after all", {QString::fromStdString(notes)}, {}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        chosenFiles = row.chosen;
        errors.clear();
        // The memo keeps the lines of earlier rows, so each row compares only what was added after
        // this point.
        const QStringList before = form.Memo1->lines();
        form.CornerButton1->click();
        EXPECT_EQ(form.AFileName, second);
        EXPECT_EQ(errors, row.errors);
        // Cancelling the file dialog is left out here: that row comes first, and no file has
        // failed to load yet.
        if (!row.chosen.empty()) {
            EXPECT_EQ(form.uploadStatusLine->text(),
                      "Update writes second.img (300 bytes), loaded before");
        }
        EXPECT_EQ(form.FileSize, 300);
        // The last byte of the 300. A file partly read into the buffer, or a changed size, would
        // show here or in the line above.
        EXPECT_EQ(form.FileBuffer[299], 7);
        EXPECT_EQ(form.Memo1->lines().mid(0, 3), loadedSecond);
        const QStringList gained = form.Memo1->lines().mid(before.size());
        EXPECT_EQ(gained, row.addedLine.isEmpty() ? QStringList() : QStringList(row.addedLine));
        EXPECT_TRUE(form.CornerButton2->isEnabled());
    }
    // Exactly one question was asked in all the rows, for the text file. No answer was queued, so
    // the fixture pressed Escape.
    EXPECT_EQ(textQuestions, QStringList("This file does not look like a firmware image (it looks "
                                         "like text). Write it anyway?"));
    // With Cancel as the default button, pressing Enter without reading does not load the file
    // either.
    EXPECT_EQ(textDefaultButtons, QStringList("Cancel"));
}

// A file that looks like text may be meant as an image all the same: "Load anyway" loads it
// unchanged. The status line then names it, its size, format and the start of its SHA-256.
TEST_F(Window, ATextFileAsksFirstAndLoadAnywayLoadsItUnchanged) {
    const std::string notes = home() + "/notes.txt";
    // Forty characters and the line break make the 41 bytes expected below. The digest in the
    // status line belongs to this exact text, so a change here changes both.
    const std::string text = "Release notes for the Doser firmware 2.1\n";
    std::ofstream(notes, std::ios::binary) << text;
    TForm1& form = open();
    chosenFiles = {QString::fromStdString(notes)};
    // Has to match the button's text exactly; otherwise the fixture presses Escape and the file is
    // not loaded.
    textAnswers = {"Load anyway"};

    form.CornerButton1->click();

    EXPECT_EQ(textQuestions.size(), 1);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
    EXPECT_EQ(form.FileSize, static_cast<std::int32_t>(text.size()));
    EXPECT_EQ(form.AFileName, notes);
    EXPECT_EQ(form.Memo1->lines().value(1), "Program size: 41 bytes.");
    // Shows the first eight hex digits of the digest, that is, its first four bytes.
    EXPECT_EQ(form.uploadStatusLine->text(), "notes.txt: 41 bytes, raw binary, SHA-256 0e64b9ea");
}

// What the file manager passes: loaded as "Open file..." loads a chosen file, the path made
// whole from the current folder, and a file that cannot be loaded reported in the error box.
TEST_F(Window, AFileGivenAtStartIsLoadedAsOpenFileWould) {
    const std::string image = home() + "/given.bin";
    std::ofstream(image, std::ios::binary) << std::string(300, '\x07');
    // Computed from the folder in which the test runs, so the same file is reached by a path that
    // is not absolute.
    const std::string relative = fs::relative(image).string();
    const std::string gone = home() + "/gone.bin";
    const struct {
        const char* name;
        std::string given;
        QStringList errors;
        std::int32_t fileSize;
    } rows[] = {
        {"whole path", image, {}, 300},
        {"relative to the current folder", relative, {}, 300},
        {"cannot be opened",
         gone,
         {QString::fromStdString("Cannot open file \"" + gone + "\". No such file or directory.")},
         0},
    };
    const QStringList loaded = {"Firmware file loaded.", "Program size: 300 bytes.",
                                "Now push Update button to write Firmware into Zelmaris Doser "
                                "memory."};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        errors.clear();
        // A new window for each row, so no image is loaded at first. That is why the file that
        // cannot be opened leaves a size of 0 and the Update button disabled.
        TForm1& form = open();
        const QStringList startLines = form.Memo1->lines();
        form.show();
        form.openFileGivenAtStart(row.given);

        EXPECT_EQ(errors, row.errors);
        EXPECT_EQ(form.FileSize, row.fileSize);
        if (row.errors.isEmpty()) {
            EXPECT_EQ(form.Memo1->lines(), loaded);
            EXPECT_TRUE(form.CornerButton2->isEnabled());
            EXPECT_TRUE(fs::path(form.AFileName).is_absolute()) << form.AFileName;
            // Asks whether both paths lead to the same file and does not compare their spelling,
            // which may differ once a relative path has been made absolute.
            EXPECT_TRUE(fs::equivalent(form.AFileName, image)) << form.AFileName;
            EXPECT_EQ(form.FileBuffer[299], 7);
        } else {
            // The failure is reported in the error box only; the greeting in the memo stays as it
            // was.
            EXPECT_EQ(form.Memo1->lines(), startLines);
            EXPECT_FALSE(form.CornerButton2->isEnabled());
        }
    }
}

TEST_F(Window, AReadErrorPartWayKeepsTheEarlierImageAndSaysUpdateWritesIt) {
    const std::string good = home() + "/good.bin";
    // The path depends on the system: it may be empty or name a file that does not exist, and then
    // the test is skipped, not failed.
    const std::string failing = unreadableRegularFile();
    std::ofstream(good, std::ios::binary) << std::string(300, '\x07');
    if (failing.empty() || !fs::exists(failing)) {
        GTEST_SKIP() << failing << " is not here";
    }
    TForm1& form = open();
    // The good file is loaded first, so there is an earlier image that the failing one could
    // damage.
    chosenFiles = {QString::fromStdString(good), QString::fromStdString(failing)};
    form.CornerButton1->click();
    const QStringList loaded = form.Memo1->lines();
    form.CornerButton1->click();

    // The message says "read" and not "open": the file can be opened, and the error comes from
    // reading it.
    EXPECT_EQ(errors, QStringList(QString::fromStdString("Cannot read file \"" + failing +
                                                         "\". Invalid argument.")));
    // Size, last byte and name all still belong to good.bin, so Update sends a whole image under
    // its right name. The status line says so, because the file chosen last is not the one that
    // would be written.
    EXPECT_EQ(form.FileSize, 300);
    EXPECT_EQ(form.FileBuffer[299], 7);
    EXPECT_EQ(form.AFileName, good);
    EXPECT_EQ(form.Memo1->lines(), loaded);
    EXPECT_TRUE(form.CornerButton2->isEnabled());
    EXPECT_EQ(form.uploadStatusLine->text(), "Update writes good.bin (300 bytes), loaded before");
}
