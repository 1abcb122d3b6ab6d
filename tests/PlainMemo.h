#pragma once

#include "firmware/Displays.h"

#include <string>
#include <vector>

/// The status memo as plain lines, for the tests and benchmarks that run an upload without a
/// window: the same operations on the same text as the window's memo, with nothing drawn.
class PlainMemo : public firmware::StatusDisplay {
public:
    void clear() override { lines_.clear(); }
    void addLine(const std::string& line) override;
    void append(const std::string& text) override;
    void setText(const std::string& text) override;
    std::string text() const override;

    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

/// Splits text at CR LF, CR or LF; an empty text is one empty line.
std::vector<std::string> splitMemoLines(const std::string& text);
