#pragma once

#include "firmware/Displays.h"
#include "firmware/UploadEvents.h"

#include <cstdint>
#include <string>
#include <vector>

namespace firmware {

/// Tells an upload's events in the status memo and on the progress bar, as the window has
/// always shown them: the same operations, with the same texts, at the same steps.
class MemoNarration : public UploadObserver {
public:
    MemoNarration(StatusDisplay& memo, ProgressDisplay& progress)
        : memo_(memo), progress_(progress) {}

    void onEvent(const UploadEvent& event) override;

private:
    StatusDisplay& memo_;
    ProgressDisplay& progress_;
    /// The memo's text after the announcement; each block's count is shown below it.
    std::string baseText_;
};

// The memo's words for the stages, for front ends that tell them the same way.

/// "Sending RESET request to communication port... " and the device.
std::string resetRequestText(const std::string& device);
/// The four lines of the announcement, the file's name in the third.
std::vector<std::string> announcementLines(const std::string& fileName);
/// Ends the line of the NAK wait, whether or not a NAK was seen.
inline constexpr char kNakWaitEndText[] = "OK";
inline constexpr char kSavingText[] = "Saving configuration...";
inline constexpr char kUpdatedText[] = "Firmware updated";
/// "3 3 21 CRC ERROR": the block's number on the wire, its index and the reply.
std::string refusedBlockText(std::uint8_t blockNumber, std::int32_t blockIndex, std::uint8_t reply);

} // namespace firmware
