/*
 * Exercises loading a firmware image from disk into a fixed buffer, using real files, a FIFO, a
 * folder, a socket and a device node. The fixture gives the buffer and the size known values
 * before a load, so a test can tell afterwards whether the load replaced them or left them alone.
 * A file over the limit comes back as an outcome, while the other refusals arrive as an exception
 * whose text is compared. The last test checks only the wording of the success report.
 */
#include "firmware/FirmwareImage.h"

#include "UnreadableFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using firmware::LoadOutcome;

namespace {

constexpr std::uint8_t kStale = 0xEE; // what the buffer held before the load

// Bytes run from 1 to 251 and then repeat: index 250 holds 251 and index 251 holds 1 again. The
// period divides no power of two, so a block copied to the wrong place at such an offset shows as
// a mismatch.
std::string contentOf(std::size_t bytes) {
    std::string content;
    for (std::size_t i = 0; i < bytes; ++i) {
        content += static_cast<char>(i % 251 + 1);
    }
    return content;
}

/// A fresh folder for the test's files, an earlier image in the buffer, and the load's outputs.
class FirmwareImageTest : public testing::Test {
protected:
    // The process id and the test name in the folder name keep tests that run at the same time in
    // separate processes out of each other's files.
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("zelmflash-image-" + std::to_string(::getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
        buffer->fill(kStale);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string fileOf(std::size_t bytes) const {
        const auto path = folder_ / ("image-" + std::to_string(bytes) + ".bin");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out.
        std::ofstream(path, std::ios::binary) << contentOf(bytes);
        return path.string();
    }
    std::string pathIn(const char* name) const { return (folder_ / name).string(); }

    /// Whether the buffer holds the content from index 0 and the old bytes right behind it.
    bool holdsExactly(const std::string& content) const {
        // The cast matters where char is signed: content byte 200 would otherwise compare as -56
        // against 200. For empty content only index 0 is examined, which is how the refusal tests
        // ask whether the buffer was left alone.
        return std::equal(
                   content.begin(), content.end(), buffer->begin(),
                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }) &&
               (*buffer)[content.size()] == kStale;
    }

    // A load that throws nothing yields "no error", so a comparison with the expected message
    // fails and shows why.
    std::string messageOf(const std::string& path) {
        try {
            firmware::loadImage(path, *buffer, fileSize);
        } catch (const firmware::ImageLoadError& error) {
            return error.what();
        }
        return "no error";
    }

    std::unique_ptr<firmware::FileBufferArray> buffer =
        std::make_unique<firmware::FileBufferArray>();
    std::int32_t fileSize = 77; // from an earlier load

private:
    std::filesystem::path folder_;
};

} // namespace

TEST_F(FirmwareImageTest, LoadsFilesWholeUpToTheLimit) {
    // The smallest and the largest size that load.
    for (std::size_t bytes : {std::size_t{11}, std::size_t{255999}}) {
        SCOPED_TRACE(bytes);
        const auto load = firmware::loadImage(fileOf(bytes), *buffer, fileSize);
        EXPECT_EQ(load.outcome, LoadOutcome::Loaded);
        EXPECT_EQ(load.fileBytes, static_cast<std::int64_t>(bytes));
        EXPECT_EQ(fileSize, static_cast<std::int32_t>(bytes));
        EXPECT_TRUE(holdsExactly(contentOf(bytes)));
        // The 11-byte content is also the start of the longer one, so without this refill a second
        // load that skipped those bytes would still pass.
        buffer->fill(kStale);
    }
}

TEST_F(FirmwareImageTest, RefusesAFileWithoutRoomForTheFiller) {
    // One byte over the limit. The outcome still carries the file's real size for the report,
    // while fileSize keeps its earlier value.
    const auto load = firmware::loadImage(fileOf(256000), *buffer, fileSize);
    EXPECT_EQ(load.outcome, LoadOutcome::TooLarge);
    EXPECT_EQ(load.fileBytes, 256000);
    EXPECT_EQ(fileSize, 77);
    EXPECT_TRUE(holdsExactly(""));
    EXPECT_EQ(firmware::tooLargeReport(load.fileBytes),
              "Firmware file is too large: 256000 bytes; the limit is 255999 bytes.");
}

// The boot loader would be woken and then abandoned: such an image is refused when it is loaded.
TEST_F(FirmwareImageTest, RefusesAnImageTooSmallToSendAndChangesNothing) {
    for (std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{10}}) {
        SCOPED_TRACE(bytes);
        const std::string path = fileOf(bytes);
        EXPECT_EQ(messageOf(path), "Cannot load file \"" + path + "\". It has " +
                                       std::to_string(bytes) +
                                       " bytes; the smallest image that can be sent has 11 bytes");
        EXPECT_EQ(fileSize, 77);
        EXPECT_TRUE(holdsExactly(""));
    }
}

TEST_F(FirmwareImageTest, MissingFileNamesPathAndReasonAndChangesNothing) {
    const std::string path = pathIn("missing.bin");
    EXPECT_EQ(messageOf(path), "Cannot open file \"" + path + "\". No such file or directory");
    EXPECT_EQ(fileSize, 77);
    EXPECT_TRUE(holdsExactly(""));
}

// Opening a FIFO would wait for a writer for good, and the bytes of a device node are no image.
TEST_F(FirmwareImageTest, RefusesAnythingButARegularFileWithoutWaitingOrChangingAnything) {
    ASSERT_EQ(::mkfifo(pathIn("fifo.bin").c_str(), 0644), 0);
    // The link is judged by what it points to, yet the message names the link's own path.
    std::filesystem::create_symlink(pathIn("fifo.bin"), pathIn("link-to-fifo.bin"));
    std::filesystem::create_directory(pathIn("folder.bin"));
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = pathIn("socket.bin");
    // Strictly less, so that a zero byte from the initialiser remains behind the copied path.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    // Binding alone creates the socket's node in the folder; nothing has to listen or connect.
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::pair<std::string, const char*> rows[] = {
        {pathIn("fifo.bin"), "a FIFO"},     {pathIn("link-to-fifo.bin"), "a FIFO"},
        {pathIn("folder.bin"), "a folder"}, {socketPath, "a socket"},
        {"/dev/null", "a device node"},
    };
    for (const auto& [path, kind] : rows) {
        SCOPED_TRACE(path);
        try {
            firmware::loadImage(path, *buffer, fileSize);
            ADD_FAILURE() << "loaded";
        } catch (const firmware::ImageLoadError& error) {
            EXPECT_EQ(error.what(),
                      "Cannot open file \"" + path + "\". It is " + kind + ", not a regular file");
        }
        EXPECT_EQ(fileSize, 77);
        EXPECT_TRUE(holdsExactly(""));
    }
    ::close(listening);
}

// The file is read aside, so a read that fails part-way leaves the image loaded before whole.
TEST_F(FirmwareImageTest, ReadErrorKeepsTheEarlierImage) {
    const std::string path = unreadableRegularFile();
    if (path.empty()) {
        GTEST_SKIP() << "no regular file here whose read fails";
    }
    const std::string readError = "Cannot read file \"" + path + "\".";
    // The trial load gets its own size variable, so fileSize still holds 77 for the load that is
    // judged.
    std::int32_t probeSize = 0;
    try {
        firmware::loadImage(path, *buffer, probeSize);
        GTEST_SKIP() << path << " reads without error here";
    } catch (const firmware::ImageLoadError& error) {
        // True when the message does not begin with the read error, for example because opening
        // failed; the test is then skipped, since no read was reached.
        if (std::string(error.what()).rfind(readError, 0) != 0) {
            GTEST_SKIP() << error.what();
        }
    }
    // Puts the known bytes back after the trial load, so the check below judges the second load
    // alone.
    buffer->fill(kStale);
    try {
        firmware::loadImage(path, *buffer, fileSize);
        ADD_FAILURE() << "loaded";
    } catch (const firmware::ImageLoadError& error) {
        EXPECT_EQ(error.what(), readError + " Invalid argument");
    }
    EXPECT_EQ(fileSize, 77);
    EXPECT_TRUE(holdsExactly(""));
}

TEST(FirmwareImageReport, NamesTheSizeInThreeLines) {
    EXPECT_EQ(firmware::loadedReport(1),
              "Firmware file loaded.\r\nProgram size: 1 bytes.\r\n"
              "Now push Update button to write Firmware into Zelmaris Doser memory.");
    EXPECT_EQ(firmware::loadedReport(255999),
              "Firmware file loaded.\r\nProgram size: 255999 bytes.\r\n"
              "Now push Update button to write Firmware into Zelmaris Doser memory.");
}
