// The port list: the serial devices found in a device folder, and their stable names.
#include "FolderTest.h"
#include "ports/PortList.h"

#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A temporary folder standing in for /dev/.
class DeviceFolder : public FolderTest {};

// The stream is a temporary, so the file is closed, and its bytes written out, when the statement
// ends. Empty bytes still create the file.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A Device is a link to /dev/null, a character device any test may name.
enum class Node { Device, RegularFile, Folder, Link };

// Paths are relative to the root and have no leading slash. isResult tells whether
// findSerialDevices must return the entry; linkTarget is read for Link entries alone and is
// relative to the folder the link is in.
struct DevEntry {
    std::string relativePath;
    Node node;
    bool isResult;
    std::string linkTarget = {};
};

// A stand-in for /dev/: matching and non-matching names in several cases, a folder whose name
// matches, nested folders and links to a folder and to a device.
const std::vector<DevEntry> kDevTree = {
    {"cu.usbserial-A901S44C", Node::Device, true},
    {"CU.Upper", Node::Device, true},
    {"ttyS0", Node::Device, false},
    {"ttyUSB0", Node::Device, true},
    {"ttyacm1", Node::Device, true},
    {"rfcomm0", Node::Device, true},
    {"tty.TrevinDoser-SPPDev", Node::Device, false},
    {"cu.folder", Node::Folder, false},
    {"cu.folder/cu.inner", Node::Device, true},
    {"cu.folder/nested", Node::Folder, false},
    {"cu.folder/nested/Cu.Deep", Node::Device, true},
    {"cu.folder/nested/null", Node::Device, false},
    {"usb", Node::Folder, false},
    {"usb/cu.sub", Node::Device, true},
    {"cu.link-to-folder", Node::Link, false, "usb"},
    {"cu.link-to-device", Node::Link, true, "ttyS0"},
    {"cu.regular-file", Node::RegularFile, false}, // a file anyone may leave in /dev/shm
    {"cu.link-to-file", Node::Link, false, "cu.regular-file"},
};

void buildDevTree(const std::string& root) {
    // The table's order matters: create_directory makes no parents, so a folder has to be listed
    // before whatever goes into it.
    for (const DevEntry& entry : kDevTree) {
        const std::string path = root + entry.relativePath;
        switch (entry.node) {
        case Node::Device:
            fs::create_symlink("/dev/null", path);
            break;
        case Node::RegularFile:
            writeFile(path, "");
            break;
        case Node::Folder:
            fs::create_directory(path);
            break;
        case Node::Link:
            fs::create_symlink(entry.linkTarget, path);
            break;
        }
    }
}

// The expected results in the order the directory listing returns the entries, folders walked
// where their parent's listing reaches them.
void expectedDevices(const std::string& root, const std::string& relativeFolder,
                     std::vector<std::string>& expected) {
    // The order readdir gives depends on the file system and cannot be written into the table.
    // Reading it here relies on the unchanged folder giving the same order again to the code under
    // test.
    DIR* listing = ::opendir((root + relativeFolder).c_str());
    ASSERT_NE(listing, nullptr);
    while (const dirent* item = ::readdir(listing)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string relative = relativeFolder + name;
        const auto entry = std::find_if(kDevTree.begin(), kDevTree.end(), [&](const DevEntry& e) {
            return e.relativePath == relative;
        });
        // An ASSERT leaves only the current call, so a failure in a nested folder is recorded
        // while the calling folder's walk goes on.
        ASSERT_NE(entry, kDevTree.end()) << relative;
        // The kind comes from the table, not from the file system, so cu.link-to-folder is not
        // entered: cu.sub is expected once, under usb/, and not a second time through the link.
        if (entry->node == Node::Folder) {
            expectedDevices(root, relative + "/", expected);
        } else if (entry->isResult) {
            expected.push_back(root + relative);
        }
    }
    ::closedir(listing);
}

TEST_F(DeviceFolder, FindsSerialDevicesDepthFirstInDirectoryOrder) {
    const std::string root = folder() + "/";
    buildDevTree(root);
    std::vector<std::string> expected;
    expectedDevices(root, "", expected);
    // The expectation itself is checked first: all nine entries marked as results must have been
    // reached, or a walk cut short would make a list that is too short look right.
    ASSERT_EQ(expected.size(),
              static_cast<std::size_t>(std::count_if(
                  kDevTree.begin(), kDevTree.end(), [](const DevEntry& e) { return e.isResult; })));

    // A link is judged by its own name and by what it leads to: ttyS0 is left out, yet
    // cu.link-to-device, which points at it, is found, while cu.link-to-file is not.
    EXPECT_EQ(ports::findSerialDevices(root), expected);
}

TEST_F(DeviceFolder, FolderThatCannotBeOpenedGivesNoDevices) {
    EXPECT_TRUE(ports::findSerialDevices(pathOf("missing/")).empty());
}

TEST_F(DeviceFolder, StableNamesOfTheAdaptersFollowTheOthersSortedAndOnce) {
    const std::string root = folder() + "/";
    const std::string byId = root + "serial/by-id/";
    fs::create_directories(byId);
    fs::create_symlink("/dev/null", root + "ttyUSB0");
    fs::create_symlink("/dev/null", root + "ttyUSB1");
    writeFile(byId + "usb-regular-file", ""); // no device: not offered
    // B is made before A although A is expected first, which shows that the stable names are
    // sorted by name. The targets are relative to serial/by-id/, two folders below the root.
    fs::create_symlink("../../ttyUSB1", byId + "usb-FTDI_FT232R_B-if00-port0");
    fs::create_symlink("../../ttyUSB0", byId + "usb-FTDI_FT232R_A-if00-port0");
    // The walk reaches this one inside serial/by-id/ because of its name, so adding the stable
    // names must not list it again.
    fs::create_symlink("../../ttyUSB0", byId + "ttyUSB-matches-a-mask"); // found by the walk
    fs::create_directory(byId + "folder");

    const std::vector<std::string> found = ports::findSerialDevices(root);

    // Three names come from the walk and two are added after it; the regular file and the folder
    // are left out. The indexing below needs all five, hence the ASSERT.
    ASSERT_EQ(found.size(), 5u);
    // The walk's names come in directory order, which is not known here, so each is counted
    // instead of being looked for at a fixed place.
    const std::vector<std::string> walked(found.begin(), found.begin() + 3);
    for (const std::string& name :
         {root + "ttyUSB0", root + "ttyUSB1", byId + "ttyUSB-matches-a-mask"}) {
        EXPECT_EQ(std::count(walked.begin(), walked.end(), name), 1) << name;
    }
    EXPECT_EQ(found[3], byId + "usb-FTDI_FT232R_A-if00-port0");
    EXPECT_EQ(found[4], byId + "usb-FTDI_FT232R_B-if00-port0");
}

TEST_F(DeviceFolder, StableNameOfADeviceIsTheByIdLinkToTheSameNode) {
    const std::string root = folder() + "/";
    const std::string byId = root + "serial/by-id/";
    fs::create_directories(byId);
    fs::create_symlink("/dev/null", root + "ttyUSB0"); // character devices to stand for adapters
    // This has to be another device than ttyUSB0's: with /dev/null for both, the by-id links would
    // lead to ttyUSB1's node as well, and its row could not expect nothing.
    fs::create_symlink("/dev/zero", root + "ttyUSB1");
    fs::create_symlink("../../ttyUSB0", byId + "usb-FTDI_FT232R_B-if00-port0");
    fs::create_symlink("../../ttyUSB0", byId + "usb-FTDI_FT232R_C-if00-port0");
    // A name that is already a by-id link is kept: C stays C, although B comes first by name and
    // leads to the same node.
    const std::pair<std::string, std::optional<std::string>> rows[] = {
        {root + "ttyUSB0", byId + "usb-FTDI_FT232R_B-if00-port0"}, // the first by name
        {byId + "usb-FTDI_FT232R_C-if00-port0", byId + "usb-FTDI_FT232R_C-if00-port0"},
        {root + "ttyUSB1", std::nullopt},
        {root + "ttyUSB9", std::nullopt}, // not there
    };
    for (const auto& [device, stableName] : rows) {
        EXPECT_EQ(ports::stableNameOf(device, root), stableName) << device;
    }
    // The device exists, but the root searched does not, so there is no by-id folder to find a
    // name in; the result is empty, not an error.
    EXPECT_EQ(ports::stableNameOf(root + "ttyUSB0", pathOf("missing/")), std::nullopt);
}

} // namespace
