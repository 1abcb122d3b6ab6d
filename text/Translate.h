#pragma once

#include <initializer_list>
#include <string>

// The texts the shared parts show a person (memo lines, error messages and their advice) in the
// user's language. A front end that loads a translation into the Qt application gets them
// translated; one that loads none (the command line) keeps the English texts unchanged.
namespace text {

/// The translation of `english` in `context` (both UTF-8 literals, which lupdate collects),
/// or `english` itself when none is loaded.
std::string translate(const char* context, const char* english);

/// `pattern` with %1, %2, ... replaced by the values in order; a translation may move them.
std::string fill(const std::string& pattern, std::initializer_list<std::string> values);

} // namespace text
