/*
 * Turns upload events, image identities and lists of serial devices into JSON, either as single
 * lines for a program to follow or as one indented array. eventRecord gives a bare record that
 * starts with its event name, and jsonLine puts the schema in front and ends the line. Bytes that
 * may not be UTF-8 are met in three ways: hexBytes shows them as numbers, pathText escapes them so
 * that they can be had back, and the dumps replace what is left.
 */
#include "cli/JsonRecords.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace cli {

namespace {

// The event name goes in first and so stays ahead of the details the handlers add after it.
Json named(const char* event) {
    return Json{{"event", event}};
}

/// The seconds since 1970 of a broken-down time read as if it were UTC.
long long secondsAsUtc(const std::tm& time) {
    using namespace std::chrono;
    // A tm counts years from 1900 and months from 0: 126, 11 and 14 stand for 2026-12-14.
    const sys_days date = year(time.tm_year + 1900) /
                          month(static_cast<unsigned>(time.tm_mon + 1)) /
                          day(static_cast<unsigned>(time.tm_mday));
    return date.time_since_epoch().count() * 86400LL + time.tm_hour * 3600LL + time.tm_min * 60LL +
           time.tm_sec;
}

/// "+01:00": the local time's distance from UTC, worked out rather than taken from strftime's
/// %z, which some C libraries (Windows') fill with the zone's name.
std::string utcOffset(const std::tm& local, std::time_t seconds) {
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    // Both times are read as UTC, so their difference is the offset: 15:04:05 local against
    // 14:04:05 UTC is 3600 s, 60 minutes, "+01:00".
    const long long minutes = (secondsAsUtc(local) - secondsAsUtc(utc)) / 60;
    // The sign is kept apart from the digits, since dividing would lose it: -30 / 60 is 0, yet the
    // text must be "-00:30".
    const long long distance = minutes < 0 ? -minutes : minutes;
    char offset[48] = {};
    std::snprintf(offset, sizeof offset, "%c%02lld:%02lld", minutes < 0 ? '-' : '+', distance / 60,
                  distance % 60);
    return offset;
}

/// The length of the well-formed UTF-8 character text starts with (RFC 3629: no overlong forms,
/// no surrogates, nothing beyond U+10FFFF), or 0 when it starts with none.
std::size_t utf8CharacterLength(std::string_view text) {
    const auto byteAt = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Reads the first byte unchecked, so text must not be empty; pathText calls this only while
    // bytes are left.
    const unsigned char lead = byteAt(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80; // the range of the second byte, narrowed for some leads
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 80 80 would be an overlong form of U+0000, and ED A0 80 would be the surrogate
        // U+D800.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 80 80 80 would be overlong again, and F4 90 80 80 would be U+110000, one past the
        // last character.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The size is tested first, so a character cut off at the end of the text gives 0 and nothing
    // is read beyond it.
    if (text.size() < length || byteAt(1) < low || byteAt(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byteAt(i) < 0x80 || byteAt(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

} // namespace

// Keys keep the order they are set in, so schema has to be set before the others are copied. A
// schema already in the record gives way to kRecordSchema and does not appear twice.
Json withSchema(const Json& record) {
    Json stamped{{"schema", kRecordSchema}};
    for (const auto& [key, value] : record.items()) {
        if (key != "schema") {
            stamped[key] = value;
        }
    }
    return stamped;
}

// An indent of -1 keeps the object on one line, and a line feed inside a string is written as an
// escape, so the only real LF is the one added here.
std::string jsonLine(const Json& object) {
    return withSchema(object).dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

namespace {

Json textOrNull(const std::string& text) {
    return text.empty() ? Json(nullptr) : Json(text);
}

} // namespace

std::string portListJson(const std::vector<ports::PortInfo>& ports) {
    // Made an array from the start, so that no devices print as "[]" and not as "null".
    Json list = Json::array();
    for (const ports::PortInfo& port : ports) {
        list.push_back({
            {"schema", kRecordSchema},
            {"path", port.path},
            {"description", textOrNull(port.description)},
            {"manufacturer", textOrNull(port.manufacturer)},
            {"serial_number", textOrNull(port.serialNumber)},
            {"usb_id", textOrNull(ports::usbIdentity(port))},
            {"port_text", textOrNull(ports::usbPortText(port))},
        });
    }
    return list.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// strftime knows no milliseconds, so they are taken from the time point and put between the
// seconds and the offset. The offset is worked out for this very moment, so a time in summer gets
// the summer offset whatever season it is printed in.
std::string isoTime(std::chrono::system_clock::time_point at) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()) % 1000;
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    char fraction[8] = {};
    std::snprintf(fraction, sizeof fraction, ".%03d",
                  static_cast<int>((milliseconds.count() + 1000) % 1000));
    return text + std::string(fraction) + utcOffset(local, seconds);
}

// The cast drops what is below a millisecond: 1234.9 ms gives 1.234. The system clock can be set
// back between the two times, and the result is then negative.
double secondsBetween(std::chrono::system_clock::time_point start,
                      std::chrono::system_clock::time_point end) {
    return static_cast<double>(
               std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count()) /
           1000.0;
}

std::string hexBytes(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        // Where char is signed, a byte from 0x80 up would be negative and index outside kDigits;
        // as unsigned, 0x9f gives digits 9 and 15, "9f".
        const auto byte = static_cast<unsigned char>(c);
        hex += hex.empty() ? "" : " ";
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return hex;
}

/// The bytes in hex under name, and their count under name_bytes when the excerpt leaves some out.
void addReceived(Json& record, const std::string& name,
                 const firmware::events::ReceivedBytes& bytes) {
    record[name] = hexBytes(bytes.excerpt);
    if (bytes.count > bytes.excerpt.size()) {
        record[name + "_bytes"] = bytes.count;
    }
}

// The '%' is escaped too, or two paths could share a text: a name ending in the byte FF gives
// "%FF", while one ending in the three characters %FF gives "%25FF".
std::string pathText(std::string_view path) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t at = 0; at < path.size();) {
        const std::size_t length = utf8CharacterLength(path.substr(at));
        if (length > 0 && path[at] != '%') {
            text.append(path.substr(at, length));
            at += length;
            continue;
        }
        // Only this one byte is escaped, and the next is tried as the start of a character: E2 41
        // gives "%E2A".
        const auto byte = static_cast<unsigned char>(path[at]);
        text += '%';
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
        ++at;
    }
    return text;
}

void addImageFields(Json& record, const firmware::ImageIdentity& image, bool sentWhole) {
    record["image"] = image.name;
    // Escaped here because jsonLine would turn every bad byte into U+FFFD, and different paths
    // could then look alike.
    record["image_path"] = pathText(image.path);
    record["size"] = image.sizeBytes;
    record["blocks"] = image.blockCount;
    record["sha256"] = image.sha256;
    record["image_format"] = firmware::formatKey(image.format);
    record["file_sha256"] = image.fileSha256;
    if (sentWhole) {
        record["sent_sha256"] = image.sentSha256;
    }
}

// The visit picks the handler by the event's type, and the generic one at the end takes the types
// without their own. An event type added later is therefore left out silently until it gets a
// handler here.
std::optional<Json> eventRecord(const firmware::UploadEvent& event) {
    namespace events = firmware::events;
    return std::visit(
        firmware::Overloaded{
            [](const events::PortCycled& e) -> std::optional<Json> {
                Json record = named("port_opened");
                // Written only when false; a reader takes a missing line_set to mean that the line
                // was set.
                if (!e.lineSet) {
                    record["line_set"] = false;
                }
                return record;
            },
            [](const events::ResetRequested& e) -> std::optional<Json> {
                Json record = named("reset_requested");
                record["attempt"] = e.attempt;
                return record;
            },
            [](const events::ResetChecked& e) -> std::optional<Json> {
                Json record = named(e.answered ? "reset_answered" : "reset_unanswered");
                record["attempt"] = e.attempt;
                return record;
            },
            [](const events::Announced&) -> std::optional<Json> { return named("waking"); },
            [](const events::WakeByteSent& e) -> std::optional<Json> {
                if (e.received.empty()) {
                    return std::nullopt;
                }
                Json record = named("wake_answered");
                record["wake_bytes"] = e.count;
                addReceived(record, "received", e.received);
                return record;
            },
            [](const events::NakWaitEnded& e) -> std::optional<Json> {
                return named(e.nakSeen ? "nak_seen" : "no_nak_seen");
            },
            [](const events::ImageTooSmall& e) -> std::optional<Json> {
                // The three ways of not sending share the event name not_sent and differ in
                // reason, so a reader can match the outcome without knowing each cause.
                Json record = named("not_sent");
                record["reason"] = "image_too_small";
                record["smallest_sent_size"] = e.smallestSentBytes;
                return record;
            },
            [](const events::NoNak&) -> std::optional<Json> {
                Json record = named("not_sent");
                record["reason"] = "no_nak";
                return record;
            },
            [](const events::WakeTimedOut& e) -> std::optional<Json> {
                Json record = named("not_sent");
                record["reason"] = "wake_timeout";
                record["wake_bytes"] = e.wakeBytes;
                return record;
            },
            [](const events::TransferStarted& e) -> std::optional<Json> {
                Json record = named("transfer_started");
                record["blocks"] = e.blockCount;
                return record;
            },
            [](const events::BlockAcknowledged& e) -> std::optional<Json> {
                Json record = named("block_acknowledged");
                record["block"] = e.blockIndex;
                record["number"] = e.blockNumber;
                return record;
            },
            [](const events::BlockRefused& e) -> std::optional<Json> {
                Json record = named("block_refused");
                record["block"] = e.blockIndex;
                record["number"] = e.blockNumber;
                record["reply"] = e.reply;
                return record;
            },
            [](const events::EotSent&) -> std::optional<Json> { return named("eot_sent"); },
            [](const events::Finished& e) -> std::optional<Json> {
                Json record = named("finished");
                // Always present, as an empty string when nothing was received, while
                // eot_read_error appears only when there is an error to tell.
                addReceived(record, "eot_answer", e.eotAnswer);
                if (!e.readError.empty()) {
                    record["eot_read_error"] = e.readError;
                }
                return record;
            },
            [](const auto&) -> std::optional<Json> { return std::nullopt; },
        },
        event);
}

} // namespace cli
