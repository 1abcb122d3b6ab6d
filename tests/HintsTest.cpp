/*
 * Provokes real failures on a pseudo-terminal or a temporary file and compares the whole text a
 * user would read, message and advice together, with the text expected. A table row prepares a
 * Scene, makes the failing call, and reportOf turns the caught exception into text through
 * hints::hintsFor. Rows that need an ordinary user are prepared as root in the test process, but
 * fail and are reported in a forked child that hands back only the text. The tests after the table
 * build their errors directly and check the short cause and the variant without a device line.
 */
#include "hints/Hints.h"

#include "ForkedChild.h"
#include "PtyDevice.h"
#include "ports/PortChoice.h"
#include "ports/PortInfo.h"
#include "serial/ComError.h"
#include "serial/SerialPort.h"
#include "settings/IniFile.h"

#include <QTemporaryDir>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using hints::Activity;
namespace fs = std::filesystem;

namespace {

// Only the rescue steps are set here; each test adds its own source of present ports. The text has
// no full stop, because the advice that quotes it adds one.
const hints::FrontEnd kCommandLine{
    "run the upload again with --rescue, then press the reset switch on the device"};

/// A device on a pseudo-terminal and a folder for files.
struct Scene {
    // The destructor body runs before the members are destroyed, so the other program's descriptor
    // is closed while the device object still exists. A negative holder means that no row opened
    // one.
    ~Scene() {
        if (holder >= 0) {
            ::close(holder);
        }
    }
    PtyDevice device;
    QTemporaryDir folder;
    int holder = -1;                          // another program's descriptor on the device
    std::vector<ports::PortInfo> systemPorts; // what the system says of its serial ports
    std::string path(const char* name) const { return folder.path().toStdString() + "/" + name; }
    // The test body creates this folder and no row puts anything in it, so a port list shows just
    // what systemPorts holds. The closing slash is part of the name that the folder row expects to
    // read back.
    std::string devices() const { return path("dev") + "/"; }
};

// The name has to be set before the port is activated, since activating is what opens the device
// and is expected to throw.
void openPort(const std::string& device) {
    serial::SerialPort port;
    port.SetDeviceName(device);
    port.SetActive(true);
}

// Opens a port on the device, pulls the device's cable, then makes the call that meets it.
void afterUnplugging(Scene& scene, void (*call)(serial::SerialPort& port)) {
    // The port is opened while the device is still there, so the error comes from the call under
    // test and not from opening. The call is a plain function pointer, so the lambdas passed in
    // cannot capture; they get all they need through the port.
    serial::SerialPort port;
    port.SetDeviceName(scene.device.path());
    port.SetActive(true);
    scene.device.unplug();
    call(port);
}

// getgrnam returns a pointer to storage that a later lookup may overwrite, so only the id is
// copied out. A failed lookup and an unknown group both give nullopt.
std::optional<gid_t> groupNamed(const char* name) {
    const group* found = ::getgrnam(name);
    return found != nullptr ? std::optional<gid_t>(found->gr_gid) : std::nullopt;
}

// Changing the owner to user 0 takes root, so this is for rows with asNobody set, which are
// skipped where the process cannot switch users. A failed ASSERT leaves this function alone; the
// test body checks for it after prepare.
void giveDevice(const Scene& scene, gid_t group, mode_t mode) {
    ASSERT_EQ(::chown(scene.device.path().c_str(), 0, group), 0);
    ASSERT_EQ(::chmod(scene.device.path().c_str(), mode), 0);
}

// The error's message and its hints, one a line, as a front end shows them.
std::string reportOf(const std::function<void()>& failing, Activity activity,
                     const hints::FrontEnd& frontEnd) {
    // Hints are asked for inside the handler, while the caught error is still alive and has its
    // real type, so nothing needs to be copied or sliced. An exception not derived from
    // std::exception passes through.
    try {
        failing();
    } catch (const std::exception& error) {
        std::string report = error.what();
        for (const std::string& line : hints::hintsFor(error, activity, frontEnd)) {
            report += "\n" + line;
        }
        return report;
    }
    // A call that unexpectedly succeeds gives a text that no row expects, so it shows up as an
    // ordinary mismatch, also when the report comes back from a child process.
    return "<no error>";
}

// The steps are plain function pointers, so a row's lambdas capture nothing and share state only
// through the Scene.
struct HintRow {
    std::string name;
    Activity activity;
    bool asNobody; // the error needs an ordinary user: root may open any device
    // May be null. Runs in the test process before any fork, so it still has root's rights, and it
    // may fail or skip the test.
    void (*prepare)(Scene&);
    void (*fail)(Scene&); // makes the call that fails, on the real port or settings file
    // Takes the Scene because the paths in the text are known only once the device and folder
    // exist.
    std::string (*expected)(const Scene&);
};

// GoogleTest finds this by argument-dependent lookup; without it, a failure would print the row as
// raw bytes.
void PrintTo(const HintRow& row, std::ostream* out) {
    *out << row.name;
}

// GoogleTest needs these names to be unique and made of letters, digits and underscores, so a new
// row's name must have no spaces or hyphens.
std::string rowName(const ::testing::TestParamInfo<HintRow>& row) {
    return row.param.name;
}

class HintsTest : public ::testing::TestWithParam<HintRow> {};

// Runs one row: check the rights, build the scene, prepare it, then fail and compare.
TEST_P(HintsTest, NameTheDeviceOrFileAndWhatToDo) {
    const HintRow& row = GetParam();
    if (row.asNobody && !canSwitchUsers()) {
        GTEST_SKIP() << "needs root, to switch to an ordinary user";
    }
    Scene scene;
    // A QTemporaryDir is open to its owner alone. With 0755, a child that has become user 65534
    // can still reach what lies inside.
    ASSERT_EQ(::chmod(scene.folder.path().toUtf8().constData(), 0755), 0);
    fs::create_directory(scene.devices());
    if (row.prepare != nullptr) {
        row.prepare(scene);
    }
    // ASSERT and GTEST_SKIP inside prepare or giveDevice return only from that function. Without
    // this check the row would go on with a scene that is half prepared.
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    // The devices present as a port list shows them: by name in the folder, then those the
    // system knows by other names.
    const hints::FrontEnd frontEnd{
        kCommandLine.rescueSteps,
        [&scene] { return ports::listSerialPorts(scene.devices(), scene.systemPorts); }};
    // The hints are worked out inside the same call as the failure, so for an asNobody row they
    // too are found with the ordinary user's rights. An exception cannot cross from child to
    // parent, but its text can. The lambdas hold references to scene and row, so they must run
    // before this body ends.
    const auto work = [&] { return reportOf([&] { row.fail(scene); }, row.activity, frontEnd); };
    EXPECT_EQ(row.asNobody ? runInChild(work, true) : work(), row.expected(scene));
}

// Texts are compared in full, line breaks and indentation included, so a change of wording in the
// hints has to be repeated here.
const HintRow kRows[] = {
    {"PermissionDeniedNamesTheGroupOfTheDevice", Activity::OpeningPort, true,
     [](Scene& scene) {
         const std::optional<gid_t> dialout = groupNamed("dialout");
         if (!dialout) {
             GTEST_SKIP() << "no group dialout here";
         }
         // User 65534 is neither the owner nor in the group, so the last digit of 0660 applies,
         // which grants nothing, and opening is denied.
         giveDevice(scene, *dialout, 0660);
     },
     [](Scene& scene) { openPort(scene.device.path()); },
     [](const Scene& scene) {
         return "Permission denied\nDevice: " + scene.device.path() +
                "\nOnly members of the group \"dialout\", which owns the device, may use it. "
                "Add your user to it with\n"
                "    sudo usermod -aG dialout $USER\n"
                "then log out and log in again.";
     }},
    {"PermissionDeniedOnADeviceOfRoot", Activity::Upload, true,
     [](Scene& scene) { giveDevice(scene, 0, 0600); },
     [](Scene& scene) { openPort(scene.device.path()); },
     [](const Scene& scene) {
         // The same error as in the row before, but the device's group is now 0. The advice
         // follows the owning group: nobody is told to join "root".
         return "Permission denied\nDevice: " + scene.device.path() +
                "\nThe device belongs to the group \"root\": ask the administrator of this "
                "computer for access to it.";
     }},
    {"BusyDevice", Activity::OpeningPort, true,
     [](Scene& scene) {
         // Mode 0666 lets the ordinary user past the permission check, so that the exclusive claim
         // is what stops the open.
         giveDevice(scene, 0, 0666);
         // Another program claims exclusive use, which root alone may override.
         scene.holder = ::open(scene.device.path().c_str(), O_RDWR | O_NOCTTY);
         // This also covers the open before it: a failed open leaves -1, and ioctl fails on that.
         // The descriptor must stay open until the child has tried, and is closed by the Scene's
         // destructor.
         ASSERT_EQ(::ioctl(scene.holder, TIOCEXCL), 0);
     },
     [](Scene& scene) { openPort(scene.device.path()); },
     [](const Scene& scene) {
         return "Device or resource busy\nDevice: " + scene.device.path() +
                "\nIt is in use by another program; close that program and try again.";
     }},
    {"MissingDeviceListsThoseThere", Activity::Upload, false, nullptr,
     [](Scene& scene) { openPort(scene.path("ttyUSB7")); },
     [](const Scene& scene) {
         // Both the folder and systemPorts are empty, which gives the closing sentence in place of
         // a list.
         return "No such file or directory\nDevice: " + scene.path("ttyUSB7") +
                "\nThe device is not connected, or its name has changed.\n"
                "No serial device is present now.";
     }},
    {"MissingDeviceListsThoseTheSystemKnowsByOtherNames", Activity::OpeningPort, false,
     [](Scene& scene) {
         // A built-in port such as /dev/ttyS0: its name matches none of the adapters' masks.
         scene.systemPorts = {{scene.device.path(), scene.device.path(), "", "", "", {}, {}}};
     },
     [](Scene& scene) { openPort(scene.path("ttyUSB7")); },
     [](const Scene& scene) {
         // The PortInfo has no description or USB identity, so its line is the indented path
         // alone.
         return "No such file or directory\nDevice: " + scene.path("ttyUSB7") +
                "\nThe device is not connected, or its name has changed.\n"
                "Serial devices present now:\n    " +
                scene.device.path();
     }},
    {"RegularFileIsNoSerialDevice", Activity::OpeningPort, false,
     [](Scene& scene) { std::ofstream(scene.path("notes.txt")) << "x"; },
     [](Scene& scene) { openPort(scene.path("notes.txt")); },
     [](const Scene& scene) {
         // A regular file can be opened, but terminal calls on it fail with ENOTTY, whose system
         // text is the first line here.
         return "Inappropriate ioctl for device\nDevice: " + scene.path("notes.txt") +
                "\nThis is not a serial device; choose another one.";
     }},
    {"FolderIsNoSerialDevice", Activity::OpeningPort, false, nullptr,
     [](Scene& scene) { openPort(scene.devices()); },
     [](const Scene& scene) {
         // A folder fails earlier and with another error, EISDIR, yet has to lead to the same
         // advice as the regular file.
         return "Is a directory\nDevice: " + scene.devices() +
                "\nThis is not a serial device; choose another one.";
     }},
    {"DisconnectedDuringAnUpload", Activity::Upload, false, nullptr,
     [](Scene& scene) {
         afterUnplugging(scene, [](serial::SerialPort& port) { port.WriteByte(0x7B); });
     },
     [](const Scene& scene) {
         // The rescue steps from kCommandLine are quoted after "Rescue mode:", with the full stop
         // added.
         return "Input/output error\nDevice: " + scene.device.path() +
                "\nThe device was disconnected during the upload. Reconnect it and upload again."
                "\nIf the device does not start, use Rescue mode: run the upload again with "
                "--rescue, then press the reset switch on the device.";
     }},
    {"DisconnectedDuringACalibration", Activity::Calibration, false, nullptr,
     [](Scene& scene) {
         afterUnplugging(scene, [](serial::SerialPort& port) { port.WriteAnsiString("#150\r"); });
     },
     [](const Scene& scene) {
         // The failure is the same as during the upload; Activity::Calibration alone leaves out
         // the rescue steps.
         return "Input/output error\nDevice: " + scene.device.path() +
                "\nThe device was disconnected; reconnect it.";
     }},
    {"AnotherUploadHoldsTheDevice", Activity::Upload, false, nullptr,
     [](Scene& scene) {
         // Both ports open the device in one process, so opening must not exclude a second opener,
         // and the lock must conflict even within a process. The first port has to outlive the
         // second attempt, or its lock would be gone.
         serial::SerialPort first, second;
         for (serial::SerialPort* port : {&first, &second}) {
             port->SetDeviceName(scene.device.path());
             port->SetActive(true);
         }
         first.lockUpload();
         second.lockUpload();
     },
     [](const Scene& scene) {
         return "Another ZelmFlash upload is using " + scene.device.path() +
                "\nDevice: " + scene.device.path() +
                "\nWait until that upload has ended, then try again.";
     }},
    {"SettingsFileByItsFullPath", Activity::SettingsFile, false,
     [](Scene& scene) { std::ofstream(scene.path("zelmdev.conf")) << "[DOSER]\nCOM=\xC3\x28\n"; },
     [](Scene& scene) { settings::IniFile file(scene.path("") + "/./zelmdev.conf"); },
     [](const Scene& scene) {
         return "Cannot open file \"" + scene.path("") +
                "/./zelmdev.conf\". Line 2: No mapping for the Unicode character exists in the "
                "target multi-byte code page\nSettings file: " +
                scene.path("zelmdev.conf");
     }},
    {"UsbIdentityOfSeveralListsThemToNameOne", Activity::OpeningPort, false, nullptr,
     [](Scene&) {
         ports::choosePort(
             "usb:0403:6001",
             {{"/dev/ttyUSB0", "/dev/ttyUSB0", "FT232R USB UART", "FTDI", "A9", 0x0403, 0x6001},
              {"/dev/ttyUSB1", "/dev/ttyUSB1", "", "", "", 0x0403, 0x6001},
              {"/dev/ttyS0", "/dev/ttyS0", "", "", "", {}, {}}});
     },
     [](const Scene&) {
         // The third port has no USB identity and so is no candidate. The first is listed with its
         // serial number, A9; the second has none, so only its path tells it apart.
         return std::string("Several serial devices present have the USB identity "
                            "usb:0403:6001; name one by its serial number or its path\n"
                            "The candidates:\n"
                            "    /dev/ttyUSB0  usb:0403:6001:A9  FT232R USB UART\n"
                            "    /dev/ttyUSB1  usb:0403:6001");
     }},
    {"AutoWithNoDeviceAtAllSaysWhatToCheck", Activity::OpeningPort, false, nullptr,
     [](Scene&) { ports::choosePort("auto", {}); },
     [](const Scene&) {
         // The advice is taken from the function itself, so this row checks that it is attached to
         // the error, not how it is worded.
         std::string report = "\"auto\" found no USB serial adapter";
         for (const std::string& line : hints::noSerialDeviceAdvice()) {
             report += "\n" + line;
         }
         return report;
     }},
    {"ClosedPortHasNoAdvice", Activity::Calibration, false, nullptr,
     [](Scene&) { serial::SerialPort().WriteAnsiString("#150\r"); },
     [](const Scene&) { return std::string("Can't perform this operation on a closed port"); }},
};

// Makes each row a test of its own that can be run alone, for example
// Rows/HintsTest.NameTheDeviceOrFileAndWhatToDo/BusyDevice.
INSTANTIATE_TEST_SUITE_P(Rows, HintsTest, ::testing::ValuesIn(kRows), rowName);

} // namespace

// A status line names the cause in a few words, from the same error whose hints explain it;
// where there are no hints, the error's own message, as a clause.
TEST(CauseSummary, NamesTheCauseTheHintsExplain) {
    using serial::EComError;
    using serial::PortOperation;
    EComError turnedAway("The server ended the connection", ECONNRESET, "socket://doser:2001",
                         PortOperation::Open);
    // Marks the error as a refusal by the server. Its row expects the same words as ECONNREFUSED,
    // although the error number is ECONNRESET.
    turnedAway.refusal = serial::ServerRefusal::TurnedAway;
    const struct {
        const char* name;
        // An exception_ptr keeps the real type, so EComError and std::runtime_error fit in one
        // table without being sliced to a base class.
        std::function<std::exception_ptr()> error;
        std::string cause;
    } rows[] = {
        {"closed port",
         [] {
             return std::make_exception_ptr(
                 EComError::closedPort("/dev/ttyUSB0", PortOperation::Write));
         },
         "the port is not open"},
        {"missing device",
         [] {
             return std::make_exception_ptr(
                 EComError::fromErrno(ENOENT, "/dev/ttyUSB9", PortOperation::Open));
         },
         "the device is not connected, or its name has changed"},
        {"device of another program",
         [] {
             return std::make_exception_ptr(
                 EComError::fromErrno(EBUSY, "/dev/ttyUSB0", PortOperation::Open));
         },
         "another program is using the device"},
        {"another upload's lock",
         [] {
             // The operation counts as well as the number: a lock that would block points to
             // another upload, while EBUSY on opening points to another program.
             return std::make_exception_ptr(
                 EComError::fromErrno(EWOULDBLOCK, "/dev/ttyUSB0", PortOperation::Lock));
         },
         "another ZelmFlash upload is using the device"},
        {"pulled cable",
         [] {
             return std::make_exception_ptr(
                 EComError::fromErrno(EIO, "/dev/ttyUSB0", PortOperation::Write));
         },
         "the device was disconnected"},
        {"server that refuses",
         [] {
             return std::make_exception_ptr(
                 EComError::fromErrno(ECONNREFUSED, "socket://doser:2001", PortOperation::Open));
         },
         "the serial server refused the connection"},
        {"server that turns the connection away",
         [&turnedAway] { return std::make_exception_ptr(turnedAway); },
         "the serial server refused the connection"},
        {"an error without advice",
         [] {
             // The message ends in a full stop and the expected cause does not, since it has to
             // fit into a longer line as a clause.
             return std::make_exception_ptr(
                 std::runtime_error("Cannot open file \"/home/u/zelmdev.conf\". Is a directory."));
         },
         "Cannot open file \"/home/u/zelmdev.conf\". Is a directory"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            std::rethrow_exception(row.error());
        } catch (const std::exception& error) {
            EXPECT_EQ(hints::causeSummary(error), row.cause);
        }
    }
}

// A front end whose every line begins with its device gets the same advice without the line
// that names the device.
TEST(Hints, FrontEndThatNamesItsDevicesGetsNoDeviceLine) {
    // An empty list keeps the advice independent of the ports on the machine that runs the test.
    const auto noPorts = [] { return std::vector<ports::PortInfo>(); };
    const serial::EComError gone =
        serial::EComError::fromErrno(ENOENT, "/dev/ttyUSB9", serial::PortOperation::Open);
    // namesDevice is left out here and the device line is still expected, so its default has to be
    // true.
    const std::vector<std::string> named =
        hints::hintsFor(gone, Activity::Upload, {kCommandLine.rescueSteps, noPorts});
    const std::vector<std::string> unnamed = hints::hintsFor(
        gone, Activity::Upload,
        {.rescueSteps = kCommandLine.rescueSteps, .presentPorts = noPorts, .namesDevice = false});
    // Guards front() and begin() + 1 below, which are undefined on an empty vector.
    ASSERT_FALSE(named.empty());
    EXPECT_EQ(named.front(), "Device: /dev/ttyUSB9");
    EXPECT_EQ(unnamed, std::vector<std::string>(named.begin() + 1, named.end()));
}
