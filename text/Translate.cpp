/*
 * Looks up English texts in Qt's translations and fills numbered placeholders with values.
 */
#include "text/Translate.h"

#include <QCoreApplication>

namespace text {

std::string translate(const char* context, const char* english) {
    return QCoreApplication::translate(context, english).toStdString();
}

std::string fill(const std::string& pattern, std::initializer_list<std::string> values) {
    std::string result;
    result.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char digit = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        const std::size_t index = static_cast<std::size_t>(digit - '1');
        // With two values, %2 gives index 1 and is replaced; %3 gives index 2 and stays as
        // written. Inserted values are not scanned again.
        if (pattern[i] == '%' && digit >= '1' && digit <= '9' && index < values.size()) {
            result += values.begin()[index];
            ++i;
        } else {
            result += pattern[i];
        }
    }
    return result;
}

} // namespace text
