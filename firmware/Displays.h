#pragma once

#include <string>

namespace firmware {

/// The status memo as the upload narrates into it. Texts are UTF-8; a CR, LF or CR LF inside
/// a text starts a new line. text() is the lines joined by "\n", with none after the last.
class StatusDisplay {
public:
    virtual ~StatusDisplay() = default;
    virtual void clear() = 0;
    virtual void addLine(const std::string& line) = 0;
    /// Lengthens the last line (or starts the first one).
    virtual void append(const std::string& text) = 0;
    virtual void setText(const std::string& text) = 0;
    virtual std::string text() const = 0;
};

/// The progress bar. A value outside minimum..maximum is ignored.
class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    virtual void setMinimum(int value) = 0;
    virtual void setMaximum(int value) = 0;
    virtual void setValue(int value) = 0;
};

} // namespace firmware
