#pragma once

#include "PtyDevice.h"

#include <mutex>
#include <string>

/// Plays a Doser on a PtyDevice, answering at once: its firmware answers the reset command
/// line with "Resetting...", its boot loader answers each wake byte with NAK, checks and
/// acknowledges each block (or NAKs the one it was told to refuse) and acknowledges EOT.
class BootLoaderDevice {
public:
    /// inBootLoader: the firmware no longer runs (Rescue mode); wakeAnswer: the boot loader's
    /// answer to a wake byte.
    explicit BootLoaderDevice(PtyDevice& device, bool inBootLoader = false, char wakeAnswer = 0x15);

    /// The 1-based block index to answer with NAK instead of ACK; 0 for none.
    void refuseBlock(int blockIndex) { refusedBlock_ = blockIndex; }

    /// The data bytes of every block received so far, in order.
    std::string image() const;
    bool endedWithEot() const;

private:
    void receive(PtyDevice& device, char byte);
    void finishBlock(PtyDevice& device);

    bool inBootLoader_;
    char wakeAnswer_;
    int refusedBlock_ = 0;
    std::string firmwareInput_;
    std::string block_; // the block being received, from its SOH on
    int blocksReceived_ = 0;
    mutable std::mutex mutex_;
    std::string image_;
    bool eot_ = false;
};
