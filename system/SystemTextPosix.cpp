#include "system/SystemText.h"

#include <cerrno>
#include <cstring>
#include <locale.h>
#include <string_view>

namespace sys {

namespace {

// strerror_r comes in two forms, and the C library picks one: glibc's GNU form returns the
// text, which need not be in the buffer; the XSI form (macOS, musl) fills the buffer and returns
// 0 or an error number. Each overload reads one.
[[maybe_unused]] const char* textOf(const char* gnuResult, const char* /*buffer*/) {
    return gnuResult;
}
[[maybe_unused]] const char* textOf(int xsiResult, const char* buffer) {
    return xsiResult == 0 ? buffer : nullptr;
}

// The C library names a number it has no text for "Unknown error N" (glibc) or
// "Unknown error: N" (macOS): that is no text.
bool isUnknownErrorText(std::string_view text) {
    return text.starts_with("Unknown error");
}

// The texts are read in the C locale, so that they are the same on every machine whatever its
// language, and an unknown number is recognised by its text.
locale_t cLocale() {
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", nullptr);
    return c;
}

} // namespace

std::string systemErrorText(int errorNumber) {
    const locale_t c = cLocale();
    const locale_t previous = c != nullptr ? ::uselocale(c) : nullptr;
    char buffer[256] = {};
    const char* text = textOf(::strerror_r(errorNumber, buffer, sizeof buffer), buffer);
    std::string result = text != nullptr && !isUnknownErrorText(text)
                             ? std::string(text)
                             : numberedSystemErrorText(errorNumber);
    if (previous != nullptr) {
        ::uselocale(previous);
    }
    return result;
}

// The C library's file calls set errno, whose numbers systemErrorText reads.
std::string runtimeErrorText(int errorNumber) {
    return systemErrorText(errorNumber);
}

ErrorKind errorKind(std::int32_t code) {
    switch (code) {
    case EACCES:
        return ErrorKind::AccessDenied;
    case ENOENT:
        return ErrorKind::NoSuchDevice;
    case EBUSY:
        return ErrorKind::InUse;
    case ENOTTY:
    case EISDIR:
        return ErrorKind::NotSerialDevice;
    case EIO:
    case ENXIO:
    case ENODEV:
        return ErrorKind::DeviceGone;
    case ECONNRESET:
    case EPIPE:
    case ECONNABORTED:
        return ErrorKind::ConnectionEnded;
    case ECONNREFUSED:
        return ErrorKind::ConnectionRefused;
    case ETIMEDOUT:
        return ErrorKind::TimedOut;
    case EHOSTUNREACH:
    case ENETUNREACH:
        return ErrorKind::Unreachable;
    case EWOULDBLOCK:
        return ErrorKind::WouldBlock;
    default:
        return ErrorKind::Other;
    }
}

} // namespace sys
