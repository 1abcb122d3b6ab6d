#pragma once

#include "firmware/ImageIdentity.h"
#include "firmware/UploadEvents.h"
#include "ports/PortInfo.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

/// An object of the JSON output; its keys keep the order they were set in.
using Json = nlohmann::ordered_json;

/// The version of the records' layout, which every record carries first as "schema". Within
/// one version fields are only ever added, never renamed, removed or given another meaning; a
/// reader ignores the fields it does not know.
inline constexpr int kRecordSchema = 1;

/// The object as one line of JSON Lines, "schema" first, LF included. Strings from the system may hold any
/// bytes: what is not UTF-8 comes out as U+FFFD, so the line is valid JSON whatever they held.
std::string jsonLine(const Json& object);

/// The serial devices as ports --json prints them: an indented JSON array, one object per
/// device (schema, path, description, manufacturer, serial_number, usb_id, port_text; null where
/// unknown), LF included. What the system holds may be any bytes; what is not UTF-8 comes out
/// as in jsonLine.
std::string portListJson(const std::vector<ports::PortInfo>& ports);

/// ISO 8601 in local time with milliseconds and the offset from UTC:
/// "2026-12-14T15:04:05.123+01:00".
std::string isoTime(std::chrono::system_clock::time_point at);

/// Seconds from start to end, to the millisecond.
double secondsBetween(std::chrono::system_clock::time_point start,
                      std::chrono::system_clock::time_point end);

/// Bytes as two-digit hex numbers separated by blanks ("06 15"), for what a device sent.
std::string hexBytes(std::string_view bytes);

/// A file's path as a record gives it, so that every path has its own text and the bytes can
/// be had back: each byte that is not part of a UTF-8 character, and each '%', is written %HH
/// (two upper-case hex digits), as in a URL; all else is kept.
std::string pathText(std::string_view path);

/// The image's fields of a record: name, path (as pathText gives it), size, blocks, sha256, and
/// when sentWhole (the device took every block) sent_sha256.
void addImageFields(Json& record, const firmware::ImageIdentity& image, bool sentWhole);

/// The record of an upload event for a program to follow, or nothing for the steps that happen
/// many times a second (data bytes, wake bytes before the answer, the NAK wait's polls): stage
/// changes and at most one record per block.
std::optional<Json> eventRecord(const firmware::UploadEvent& event);

} // namespace cli
