#include "serial/ComError.h"

#include "text/WideText.h"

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
    return message.empty() ? numberedSystemErrorText(errorNumber) : text::narrow(message);
}

} // namespace serial
