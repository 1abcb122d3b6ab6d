#include "serial/ComError.h"

#include "text/WideText.h"

#include <cstdio>
#include <windows.h>

namespace serial {

// The number is a Windows error code (GetLastError, WSAGetLastError); the text is the
// system's own, in the user's language, without the line break Windows ends it with.
std::string systemErrorText(int errorNumber) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(errorNumber), 0, reinterpret_cast<wchar_t*>(&buffer), 0,
        nullptr);
    std::wstring message(buffer != nullptr ? buffer : L"", length);
    ::LocalFree(buffer);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.')) {
        message.pop_back();
    }
    if (!message.empty()) {
        return text::narrow(message);
    }
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "System error: %4x", static_cast<unsigned>(errorNumber));
    return fallback;
}

} // namespace serial
