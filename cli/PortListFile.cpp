/*
 * Replaces each "@FILE" argument by the ports that file lists. expandPortLists takes the arguments
 * in order, listText reads a whole file and portsInList cuts it into names. The first list that
 * fails ends the work, after one message on standard error.
 */
#include "cli/PortListFile.h"

#include "cli/ErrorLine.h"
#include "system/Files.h"
#include "text/Visible.h"

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>

namespace cli {

namespace {

constexpr char kListMark = '@';
constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";
/// What Windows' Notepad writes at the front of a UTF-8 file.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

void printListError(const std::string& path, const std::string& reason) {
    printError("the port list " + text::visible(path) + " " + reason + ".");
}

/// The whole text of the list file, or nothing when it cannot be read.
std::optional<std::string> listText(const std::string& path) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        printListError(path, "cannot be read: it is a folder");
        return std::nullopt;
    }
    // Cleared so that an older failure's errno is not reported as this one's.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        printListError(path, "cannot be read: " + sys::fileErrorText(errno));
        return std::nullopt;
    }
    std::string text;
    std::array<char, 4096> chunk{};
    // The last read usually comes up short and fails, yet its bytes count: a file of 5000 bytes
    // gives 4096, then 904 by gcount.
    while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
        text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) {
        printListError(path, "could not be read to its end");
        return std::nullopt;
    }
    return text;
}

} // namespace

std::vector<std::string> portsInList(std::string_view text) {
    std::vector<std::string> ports;
    if (text.starts_with(kUtf8Mark)) {
        text.remove_prefix(kUtf8Mark.size());
    }
    while (!text.empty()) {
        const auto lineEnd = text.find('\n');
        std::string_view line = text.substr(0, lineEnd);
        text = lineEnd == std::string_view::npos ? std::string_view() : text.substr(lineEnd + 1);
        // The comment is cut before trimming, so "ttyS0 # left" gives "ttyS0"; trimming also drops
        // the CR of a CRLF line end.
        line = trimmed(line.substr(0, line.find('#')));
        if (!line.empty()) {
            ports.emplace_back(line);
        }
    }
    return ports;
}

bool expandPortLists(std::vector<std::string>& ports) {
    std::vector<std::string> expanded;
    for (const std::string& port : ports) {
        if (port.empty() || port[0] != kListMark) {
            expanded.push_back(port);
            continue;
        }
        // The names a list holds are added as they stand, so an "@" inside a list opens no further
        // file.
        const std::string path = port.substr(1);
        const std::optional<std::string> text = listText(path);
        if (!text) {
            return false;
        }
        const std::vector<std::string> listed = portsInList(*text);
        if (listed.empty()) {
            printListError(path, "names no port");
            return false;
        }
        expanded.insert(expanded.end(), listed.begin(), listed.end());
    }
    // Replaced only once every list has been read; on failure the caller's ports are unchanged.
    ports = std::move(expanded);
    return true;
}

} // namespace cli
