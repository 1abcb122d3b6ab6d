#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace sim {

using Clock = std::chrono::steady_clock;

/// A pseudo-terminal whose slave end a serial port opens like any device node, while a peer
/// plays the device on the master end from the terminal's own thread: it hears what the port
/// writes, and is woken whenever it has something due.
class PseudoTerminal {
public:
    /// The device side. Its calls run on the terminal's thread, one at a time.
    class Peer {
    public:
        virtual ~Peer() = default;
        /// Bytes the port wrote, as read at now.
        virtual void heard(std::string_view bytes, Clock::time_point now) = 0;
        /// Whether the peer takes more bytes now; while it does not, they wait in the
        /// terminal, and once it is full the port's writes wait, as on a line with flow control.
        virtual bool wantsBytes() const { return true; }
        /// When the peer next has something to do; Clock::time_point::max() for nothing.
        virtual Clock::time_point nextDue() const { return Clock::time_point::max(); }
        /// Runs once nextDue() has come.
        virtual void due(Clock::time_point /*now*/) {}
    };

    /// Opens the terminal, raw already. Throws std::system_error.
    PseudoTerminal();
    ~PseudoTerminal(); // stops the thread first
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    /// The slave's path, for the port to open.
    const std::string& path() const { return path_; }

    /// How the thread waits for the port's bytes.
    enum class Listening {
        /// Sleeps until bytes come or the peer has something due.
        Sleeping,
        /// Never sleeps, as a device's receiver that always listens: the port's writes then
        /// pay nothing for waking the device. Takes a whole processor, so it is for benchmarks
        /// that give the device one of its own.
        Always,
    };

    /// Starts the thread that serves peer; peer must outlive stop().
    void start(Peer& peer, Listening listening = Listening::Sleeping);
    /// Ends the thread. Call it from any thread but the terminal's own.
    void stop();
    /// Makes the thread ask the peer's nextDue() again, after a change from another thread.
    void reschedule();

    /// Sends bytes to the port; from any thread. When the port's input queue stays full for a
    /// moment, the rest is lost, as on a real line; once hung up, bytes reach nobody.
    void send(std::string_view bytes);
    /// Closes the device's end, as a pulled cable: the port's reads and writes then fail with
    /// EIO. From any thread; on the terminal's own it also ends the thread.
    void hangUp();

private:
    void run(Peer& peer, Listening listening);
    void signal();
    void closeWakePipe();

    std::atomic<int> master_ = -1; // -1 once hung up
    std::mutex closing_;           // no send writes to a master that is being closed
    // Held open so the master sees no hang-up while the port closes and re-opens.
    int slave_ = -1;
    int wake_[2] = {-1, -1}; // a pipe whose read end interrupts the thread's wait
    std::atomic<bool> stopping_ = false;
    std::atomic<std::thread::id> runner_; // the terminal's thread, once it runs
    std::string path_;
    std::thread thread_;
};

} // namespace sim
