#pragma once

// The maker's own texts on the window, kept in one place.
namespace app::maker {

inline constexpr char kWebAddress[] = "zelmaris.example";
inline constexpr char kSupportMail[] = "help@zelmaris.example";
inline constexpr char kCopyrightLine[] = "(c) Zelmaris devices. All rights reserved.";

} // namespace app::maker
