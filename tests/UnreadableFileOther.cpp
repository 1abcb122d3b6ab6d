#include "UnreadableFile.h"

std::string unreadableRegularFile() {
    return {}; // no such file is known here
}
