/*
 * Renders an error number as padded hexadecimal: 5 gives "System error:    5", -1 ends in
 * ffffffff.
 */
#include "system/SystemText.h"

#include <cstdio>

namespace sys {

std::string numberedSystemErrorText(int errorNumber) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "System error: %4x", static_cast<unsigned>(errorNumber));
    return buffer;
}

} // namespace sys
