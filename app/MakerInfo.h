#pragma once

#include <QtGlobal>

// The maker's own texts on the window, kept in one place.
namespace app::maker {

inline constexpr char kWebAddress[] = "zelmaris.example";
inline constexpr char kWebUrl[] = "https://zelmaris.example/";
inline constexpr char kSupportMail[] = "help@zelmaris.example";
inline constexpr const char* kCopyrightLine =
    QT_TRANSLATE_NOOP("TForm1", "(c) Zelmaris devices. All rights reserved.");

} // namespace app::maker
