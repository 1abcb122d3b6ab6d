#include "system/SystemText.h"

#include <cstring>
#include <windows.h>
#include <winsock2.h>

namespace sys {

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
    return message.empty() ? numberedSystemErrorText(errorNumber) : narrow(message);
}

// The C runtime's text for its errno values, copied out at once: a device's thread may ask
// while another does.
std::string runtimeErrorText(int errorNumber) {
    char text[256] = {};
    if (::strerror_s(text, sizeof text, errorNumber) != 0) {
        return "error " + std::to_string(errorNumber);
    }
    return text;
}

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) {
        return {};
    }
    const int size = static_cast<int>(utf16.size());
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

// Windows opens a COM port for one program at a time and tells the next one "Access is
// denied": that program is in the way, not the user's rights.
ErrorKind errorKind(std::int32_t code) {
    switch (code) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return ErrorKind::InUse;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ErrorKind::NoSuchDevice;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_HANDLE:
        return ErrorKind::NotSerialDevice;
    case ERROR_BAD_COMMAND:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_GEN_FAILURE:
    case ERROR_OPERATION_ABORTED:
        return ErrorKind::DeviceGone;
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAESHUTDOWN:
        return ErrorKind::ConnectionEnded;
    case WSAECONNREFUSED:
        return ErrorKind::ConnectionRefused;
    case WSAETIMEDOUT:
    case ERROR_TIMEOUT:
        return ErrorKind::TimedOut;
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH:
        return ErrorKind::Unreachable;
    case WSAEWOULDBLOCK:
        return ErrorKind::WouldBlock;
    default:
        return ErrorKind::Other;
    }
}

} // namespace sys
