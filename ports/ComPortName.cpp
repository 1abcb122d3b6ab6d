/*
 * Reduces a port text to its bare name by peeling off one layer after another, then reads that
 * name strictly as COM and a number. The peeling helpers return views into the caller's text and
 * hand it back unchanged when their layer is absent, so they can be chained. The result is built
 * anew from the number, which makes every accepted spelling of a port compare equal.
 */
#include "ports/ComPortName.h"

#include <cctype>

namespace ports {

namespace {

constexpr int kHighestComPort = 256; // as many as Windows numbers

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // Only the text is raised to upper case, so the prefix must be given in upper case.
        if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

/// The Device Manager's "USB Serial Port (COM7)": what stands in the last brackets.
std::string_view bracketedName(std::string_view text) {
    if (!text.ends_with(')')) {
        return text;
    }
    const std::size_t open = text.rfind('(');
    // For "USB (COM7)", size 10 and bracket at 4, this takes 10 - 4 - 2 = 4 characters from 5 on:
    // "COM7". "()" gives an empty name, which is refused later.
    return open == std::string_view::npos ? text : text.substr(open + 1, text.size() - open - 2);
}

std::string_view withoutDevicePrefix(std::string_view text) {
    for (const std::string_view prefix : {"\\\\.\\", "\\\\?\\"}) {
        if (text.starts_with(prefix)) {
            return text.substr(prefix.size());
        }
    }
    return text;
}

/// "COM7" in any case, nothing more: its number.
std::optional<int> comNumber(std::string_view name) {
    if (!startsWithNoCase(name, "COM")) {
        return std::nullopt;
    }
    const std::string_view digits = name.substr(3);
    // Three digits at most keep the sum below 1000, so it cannot overflow; refusing a leading zero
    // also rules out COM0.
    if (digits.empty() || digits.size() > 3 || digits.front() == '0') {
        return std::nullopt;
    }
    int number = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9') {
            return std::nullopt;
        }
        number = number * 10 + (digit - '0');
    }
    return number <= kHighestComPort ? std::optional<int>(number) : std::nullopt;
}

} // namespace

std::optional<std::string> comPortName(std::string_view text) {
    // The outer trim makes a closing bracket the last character, the inner one drops blanks inside
    // the brackets. " Port ( com7: ) " becomes "com7:", and the colon goes next.
    std::string_view name = withoutDevicePrefix(trimmed(bracketedName(trimmed(text))));
    if (name.ends_with(':')) {
        name.remove_suffix(1);
    }
    const std::optional<int> number = comNumber(name);
    if (!number) {
        return std::nullopt;
    }
    return "COM" + std::to_string(*number);
}

} // namespace ports
