/*
 * Feeds each chunk that the PtyDevice script hands over into a small state machine, byte by byte.
 * It stays in the firmware state until the reset line ends its input, then in the boot loader
 * state for good. There a byte starts or extends a block, asks for the wake answer, or ends the
 * upload. The mutex guards the image and the EOT flag, which a test reads through the accessors.
 */
#include "BootLoaderDevice.h"

namespace {
constexpr char kSoh = 0x01, kEot = 0x04, kAck = 0x06, kNak = 0x15, kWake = 0x7B;
constexpr std::size_t kBlockBytes = 3 + 128 + 1;
} // namespace

BootLoaderDevice::BootLoaderDevice(PtyDevice& device, bool inBootLoader, char wakeAnswer)
    : inBootLoader_(inBootLoader), wakeAnswer_(wakeAnswer) {
    device.setScript([this](PtyDevice& d, std::string_view chunk) {
        for (const char byte : chunk) {
            receive(d, byte);
        }
    });
}

std::string BootLoaderDevice::image() const {
    std::lock_guard lock(mutex_);
    return image_;
}

bool BootLoaderDevice::endedWithEot() const {
    std::lock_guard lock(mutex_);
    return eot_;
}

void BootLoaderDevice::receive(PtyDevice& device, char byte) {
    if (!inBootLoader_) {
        firmwareInput_ += byte;
        if (firmwareInput_.ends_with("#100\r")) {
            device.send("Resetting...\r\n");
            inBootLoader_ = true;
        }
        return;
    }
    // A block under way takes every byte, as its data may hold the values of SOH, EOT or the wake
    // byte.
    if (!block_.empty() || byte == kSoh) {
        block_ += byte;
        if (block_.size() == kBlockBytes) {
            finishBlock(device);
        }
    } else if (byte == kWake) {
        device.send(std::string(1, wakeAnswer_));
    } else if (byte == kEot) {
        std::lock_guard lock(mutex_);
        eot_ = true;
        device.send(std::string(1, kAck));
    }
}

void BootLoaderDevice::finishBlock(PtyDevice& device) {
    const auto number = static_cast<unsigned char>(block_[1]);
    const auto complement = static_cast<unsigned char>(block_[2]);
    unsigned sum = 0;
    for (std::size_t i = 3; i < 3 + 128; ++i) {
        sum += static_cast<unsigned char>(block_[i]);
    }
    // Numbers start at 1 and wrap: the 256th block carries 0 with complement 255.
    const bool intact = number == ((blocksReceived_ + 1) & 0xFF) && number + complement == 255 &&
                        (sum & 0xFF) == static_cast<unsigned char>(block_.back());
    ++blocksReceived_;
    if (intact && blocksReceived_ != refusedBlock_) {
        std::lock_guard lock(mutex_);
        // Skips the three header bytes and leaves the checksum out.
        image_.append(block_, 3, 128);
    }
    device.send(std::string(1, intact && blocksReceived_ != refusedBlock_ ? kAck : kNak));
    block_.clear();
}
