/*
 * Keeps a memo as a vector of lines: incoming text is split by splitMemoLines and text() joins the
 * lines with LF, so CR LF and CR come back as LF.
 */
#include "PlainMemo.h"

std::vector<std::string> splitMemoLines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

void PlainMemo::addLine(const std::string& line) {
    const std::vector<std::string> added = splitMemoLines(line);
    lines_.insert(lines_.end(), added.begin(), added.end());
}

void PlainMemo::append(const std::string& text) {
    // The text is joined and split again so that the addition continues the last line: lines a and
    // b with "c\nd" appended become a, bc and d.
    setText(this->text() + text);
}

void PlainMemo::setText(const std::string& text) {
    // splitMemoLines would turn an empty text into one empty line; an empty memo has no lines, as
    // after clear().
    lines_ = text.empty() ? std::vector<std::string>() : splitMemoLines(text);
}

std::string PlainMemo::text() const {
    std::string joined;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        joined += i == 0 ? "" : "\n";
        joined += lines_[i];
    }
    return joined;
}
