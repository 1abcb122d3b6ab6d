#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace firmware {

// The words for the stages of an upload, which the window's memo shows and other front ends
// print, so that every front end tells an upload the same way. Each is translated when the front
// end has loaded a translation (the window), and English otherwise (the command line).

/// "Sending RESET request to communication port... " and the device, every character of its
/// name visible (text::visible).
std::string resetRequestText(const std::string& device);
/// Said when no reset attempt was answered: the device may not be the Doser at all.
std::string resetUnansweredText();
/// The four lines of the announcement, the file's name in the third.
std::vector<std::string> announcementLines(const std::string& fileName);
/// Ends the line of the NAK wait, whether or not a NAK was seen: "OK".
std::string nakWaitEndText();
std::string savingText();
std::string updatedText();
/// "3 3 21 CRC ERROR": the block's number on the wire, its index and the reply.
std::string refusedBlockText(std::uint8_t blockNumber, std::int32_t blockIndex, std::uint8_t reply);

} // namespace firmware
