// The system floor against the real system: what stands at a path, the safe replace, the
// wake-up raised from a signal handler.
#include "FolderTest.h"
#include "system/Files.h"
#include "system/SystemText.h"
#include "system/Wake.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

class SystemFiles : public FolderTest {};

std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// What opening path for reading threw, if anything.
std::optional<sys::FileFailed> failureOpening(const std::string& path) {
    try {
        const sys::ReadableFile file(path);
        return std::nullopt;
    } catch (const sys::FileFailed& failure) {
        return failure;
    }
}

// Each node is refused by what it is, before anything is read, and a FIFO without a writer
// does not hold the open up; nothing there is told from a refusal.
TEST_F(SystemFiles, ReadingTellsEveryNodeThatIsNoRegularFileByWhatItIs) {
    ASSERT_EQ(::mkfifo(pathOf("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(pathOf("fifo").c_str(), pathOf("link-to-fifo").c_str()), 0);
    ASSERT_EQ(::symlink(pathOf("gone").c_str(), pathOf("dangling").c_str()), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = pathOf("socket");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    struct Row {
        std::string path;
        std::optional<sys::NodeKind> kind;
        bool missing;
        const char* sentence;
    };
    const Row rows[] = {
        {folder(), sys::NodeKind::Folder, false, "It is a folder, not a regular file"},
        {pathOf("fifo"), sys::NodeKind::Fifo, false, "It is a FIFO, not a regular file"},
        {pathOf("link-to-fifo"), sys::NodeKind::Fifo, false, "It is a FIFO, not a regular file"},
        {socketPath, sys::NodeKind::Socket, false, "It is a socket, not a regular file"},
        {"/dev/null", sys::NodeKind::Device, false, "It is a device node, not a regular file"},
        {pathOf("missing"), std::nullopt, true, nullptr},
        {pathOf("dangling"), std::nullopt, true, nullptr},
        {pathOf("missing/below"), std::nullopt, true, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        const std::optional<sys::FileFailed> failure = failureOpening(row.path);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->notRegular(), row.kind);
        EXPECT_EQ(failure->missing(), row.missing);
        EXPECT_FALSE(failure->tooLarge());
        EXPECT_EQ(failure->what(), row.sentence != nullptr
                                       ? std::string(row.sentence)
                                       : sys::systemErrorText(failure->errorNumber()));
    }
    EXPECT_EQ(failureOpening(folder())->errorNumber(), EISDIR);
    ::close(listener);
}

TEST_F(SystemFiles, ReadAllTakesTheWholeFileUpToTheLimitAndRefusesMore) {
    const std::string bytes(40000, 'x');
    sys::replaceRegularFile(pathOf("file"), bytes);
    EXPECT_EQ(sys::ReadableFile(pathOf("file")).readAll(bytes.size()), bytes);
    try {
        (void)sys::ReadableFile(pathOf("file")).readAll(bytes.size() - 1);
        FAIL() << "a file larger than the limit was read";
    } catch (const sys::FileFailed& failure) {
        EXPECT_TRUE(failure.tooLarge());
        EXPECT_FALSE(failure.missing());
    }
}

// The new bytes reach the file a link leads to, which keeps its mode; the link stays a link.
// A FIFO or a folder in the file's place is refused and left as it was.
TEST_F(SystemFiles, ReplacingWritesThroughALinkKeepsTheModeAndRefusesOtherNodes) {
    sys::replaceRegularFile(pathOf("target"), "old");
    ASSERT_EQ(::chmod(pathOf("target").c_str(), 0640), 0);
    ASSERT_EQ(::symlink("target", pathOf("link").c_str()), 0);
    sys::replaceRegularFile(pathOf("link"), "new bytes");
    EXPECT_EQ(sys::ReadableFile(pathOf("target")).readAll(100), "new bytes");
    struct stat status {};
    ASSERT_EQ(::lstat(pathOf("link").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    ASSERT_EQ(::stat(pathOf("target").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    ASSERT_EQ(::mkfifo(pathOf("fifo").c_str(), 0600), 0);
    try {
        sys::replaceRegularFile(pathOf("fifo"), "bytes");
        FAIL() << "a FIFO was replaced";
    } catch (const sys::FileFailed& failure) {
        EXPECT_TRUE(failure.notRegular());
    }
    try {
        sys::replaceRegularFile(folder(), "bytes");
        FAIL() << "a folder was replaced";
    } catch (const sys::FileFailed& failure) {
        EXPECT_FALSE(failure.notRegular());
        EXPECT_EQ(failure.errorNumber(), EISDIR);
    }
    ASSERT_EQ(::stat(pathOf("fifo").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST(SystemText, ErrorTextsAreTheSystemsOwnOrNumbered) {
    EXPECT_EQ(sys::systemErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(sys::runtimeErrorText(EACCES), sys::systemErrorText(EACCES));
    EXPECT_EQ(sys::systemErrorText(0x1234), "System error: 1234");
    EXPECT_EQ(sys::errorKind(EACCES), sys::ErrorKind::AccessDenied);
}

sys::Wake* gRaisedBySignal = nullptr;

extern "C" void raiseFromHandler(int /*signal*/) {
    gRaisedBySignal->raise();
}

// A raise from a signal handler ends a sleep and a wait of another thread at once; clearing it
// lets the next wait run to its end, and a readable descriptor ends a wait as itself.
TEST(SystemWake, ARaiseFromASignalHandlerEndsSleepsAndWaitsUntilCleared) {
    sys::Wake wake;
    gRaisedBySignal = &wake;
    struct sigaction action {};
    struct sigaction earlier {};
    action.sa_handler = raiseFromHandler;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &earlier), 0);
    std::thread raiser([] {
        std::this_thread::sleep_for(50ms);
        ::kill(::getpid(), SIGUSR1);
    });
    const std::int64_t start = steadyNs();
    sys::sleepUntil(start + 10'000'000'000, &wake);
    raiser.join();
    EXPECT_TRUE(wake.raised());
    EXPECT_LT(steadyNs() - start, 5'000'000'000) << "the sleep ran on past the raise";
    EXPECT_EQ(sys::waitForReadableOrWake(-1, wake, 5000), sys::WaitEnd::Woken);

    wake.clear();
    EXPECT_FALSE(wake.raised());
    EXPECT_EQ(sys::waitForReadableOrWake(-1, wake, 20), sys::WaitEnd::TimedOut);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "x", 1), 1);
    EXPECT_EQ(sys::waitForReadableOrWake(ends[0], wake, 5000), sys::WaitEnd::Readable);
    ::close(ends[0]);
    ::close(ends[1]);
    ::sigaction(SIGUSR1, &earlier, nullptr);
    gRaisedBySignal = nullptr;
}

// The stop hooks raise the first wake on the first signal and the second on every later one.
TEST(SystemWake, StopOnSignalsRaisesTheFirstWakeThenTheSecond) {
    sys::Wake first;
    sys::Wake then;
    struct sigaction before {};
    ::sigaction(SIGTERM, nullptr, &before);
    {
        const sys::StopOnSignals hooks(first, then);
        ::raise(SIGTERM);
        EXPECT_TRUE(first.raised());
        EXPECT_FALSE(then.raised());
        ::raise(SIGINT);
        EXPECT_TRUE(then.raised());
    }
    struct sigaction restored {};
    ::sigaction(SIGTERM, nullptr, &restored);
    EXPECT_EQ(restored.sa_handler, before.sa_handler) << "the earlier handler came back";
}

TEST(SystemWake, APreciseSleepEndsAtItsInstant) {
    const std::int64_t due = steadyNs() + 3'000'000;
    sys::sleepUntil(due);
    EXPECT_GE(steadyNs(), due);
}

} // namespace
