#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace serial {

class Port;

/// What the device has sent since the last clear: one character for each received byte,
/// in order of arrival, so a character's position is its byte's position on the line.
/// Bytes are kept as they are (an 8-bit code page that maps every byte to itself).
/// The exchange looks only at the front of it (the reset answer, the NAK, a block's reply), so
/// it keeps the first kKeptBytes since the last clear and drops what floods in behind them.
class ReceiveText {
public:
    static constexpr std::size_t kKeptBytes = 4096;

    void append(std::string_view bytes) {
        if (bytes_.size() < kKeptBytes) {
            bytes_.append(bytes.substr(0, kKeptBytes - bytes_.size()));
        }
    }
    void clear() { bytes_.clear(); }
    bool empty() const { return bytes_.empty(); }
    std::size_t size() const { return bytes_.size(); }
    /// The byte code of character i; i must be below size().
    std::uint8_t at(std::size_t i) const { return static_cast<std::uint8_t>(bytes_[i]); }
    bool startsWith(std::string_view prefix) const { return bytes_.starts_with(prefix); }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

/// Appends whatever waits in the port's input queue to rx. A failing read leaves rx unchanged.
void receiveInto(Port& port, ReceiveText& rx);

} // namespace serial
