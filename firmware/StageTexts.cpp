#include "firmware/StageTexts.h"

namespace firmware {

std::string resetRequestText(const std::string& device) {
    return "Sending RESET request to communication port... " + device;
}

std::vector<std::string> announcementLines(const std::string& fileName) {
    return {"Device resetted", "firmware update in progress...", "Used file - " + fileName,
            "Please wait..."};
}

std::string refusedBlockText(std::uint8_t blockNumber, std::int32_t blockIndex,
                             std::uint8_t reply) {
    return std::to_string(blockNumber) + " " + std::to_string(blockIndex) + " " +
           std::to_string(reply) + " CRC ERROR";
}

} // namespace firmware
