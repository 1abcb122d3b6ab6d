#include "cli/HelpText.h"

#include <vector>

namespace cli {

namespace {

/// Where a broken line of line goes on: after the gap of two blanks or more that follows its
/// first words, when it has one in its first half (a list entry); else under its first
/// character.
std::size_t hangingIndent(std::string_view line, std::size_t width) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return 0;
    }
    const std::size_t gap = line.find("  ", first);
    if (gap != std::string_view::npos) {
        const std::size_t text = line.find_first_not_of(' ', gap);
        if (text != std::string_view::npos && text <= width / 2) {
            return text;
        }
    }
    return first;
}

std::vector<std::string_view> wordsOf(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = text.find_first_not_of(' ');
    while (at != std::string_view::npos) {
        const std::size_t end = text.find(' ', at);
        words.push_back(text.substr(at, end == std::string_view::npos ? end : end - at));
        at = end == std::string_view::npos ? end : text.find_first_not_of(' ', end);
    }
    return words;
}

std::string wrapLine(std::string_view line, std::size_t width) {
    if (line.size() <= width) {
        return std::string(line);
    }
    // The head (the indent and, for a list entry, its name and gap) is kept as written.
    const std::size_t indent = hangingIndent(line, width);
    std::string wrapped(line.substr(0, indent));
    std::size_t column = wrapped.size();
    bool lineHasWord = false;
    for (const std::string_view word : wordsOf(line.substr(indent))) {
        if (lineHasWord && column + 1 + word.size() > width) {
            wrapped += '\n' + std::string(indent, ' ');
            column = indent;
            lineHasWord = false;
        }
        if (lineHasWord) {
            wrapped += ' ';
            ++column;
        }
        wrapped += word;
        column += word.size();
        lineHasWord = true;
    }
    return wrapped;
}

} // namespace

std::string wrapText(std::string_view text, std::size_t width) {
    std::string wrapped;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        wrapped +=
            wrapLine(text.substr(start, end == std::string_view::npos ? end : end - start), width);
        if (end == std::string_view::npos) {
            return wrapped;
        }
        wrapped += '\n';
        start = end + 1;
    }
}

} // namespace cli
