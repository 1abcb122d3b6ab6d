#include "firmware/StageTexts.h"

#include "text/Translate.h"
#include "text/Visible.h"

namespace firmware {

// The context is the one the texts had when the engine wrote them itself, so that their
// translations stay where they are.

std::string resetRequestText(const std::string& device) {
    return text::fill(
        text::translate("FirmwareUpload", "Sending RESET request to communication port... %1"),
        {text::visible(device)});
}

std::string resetUnansweredText() {
    return text::translate("FirmwareUpload",
                           "The device did not answer the reset request: check that this is the "
                           "Doser's port. Waiting for its boot loader…");
}

std::vector<std::string> announcementLines(const std::string& fileName) {
    return {text::translate("FirmwareUpload", "Device resetted"),
            text::translate("FirmwareUpload", "firmware update in progress..."),
            text::fill(text::translate("FirmwareUpload", "Used file - %1"), {fileName}),
            text::translate("FirmwareUpload", "Please wait...")};
}

std::string nakWaitEndText() {
    return text::translate("FirmwareUpload", "OK");
}

std::string savingText() {
    return text::translate("FirmwareUpload", "Saving configuration...");
}

std::string updatedText() {
    return text::translate("FirmwareUpload", "Firmware updated");
}

std::string refusedBlockText(std::uint8_t blockNumber, std::int32_t blockIndex,
                             std::uint8_t reply) {
    // std::to_string prints the byte values as decimal numbers, not characters; for index 256 the
    // wire number has wrapped, giving "0 256 21 CRC ERROR".
    return text::fill(
        text::translate("FirmwareUpload", "%1 %2 %3 CRC ERROR"),
        {std::to_string(blockNumber), std::to_string(blockIndex), std::to_string(reply)});
}

} // namespace firmware
