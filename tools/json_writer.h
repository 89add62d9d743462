// JSON text for the json subcommand: string escaping that always yields valid JSON, and number forms
// that read back to the same value.
#pragma once

#include <string>

namespace quarl_tool {

// `bytes` as a JSON string literal, quotes included. Control characters, '"' and '\' are escaped;
// bytes that are not valid UTF-8 are replaced by U+FFFD, since JSON text must be Unicode.
std::string json_string(const std::string& bytes);

// The shortest decimal text that reads back as `value` (which must be finite).
std::string json_number(double value);

}  // namespace quarl_tool
