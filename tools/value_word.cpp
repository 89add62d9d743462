/*
 * Passes a word through unchanged unless it is empty or a character scan sends it to to_qel_text.
 */
#include "value_word.h"

#include "quarl/value_text.h"

namespace quarl_tool {

bool writes_as_itself(const std::string& word) {
    // Without the empty check, an empty word would pass the search and come out as no text.
    return !word.empty() && word.find_first_of(" \t\r\n'\"#;$[\\") == std::string::npos;
}

std::string value_text_of_word(const std::string& word) {
    return writes_as_itself(word) ? word : quarl::to_qel_text(quarl::Value(word));
}

}  // namespace quarl_tool
