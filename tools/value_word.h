// Values given on the command line: a word that any reader takes as itself (a number, a boolean, a
// plain word) is written as given; anything else is written as the string it is, quoted as it needs.
#pragma once

#include <string>

namespace quarl_tool {

// True when `word` can be written as QEL value text as it stands.
bool writes_as_itself(const std::string& word);

// The QEL value text for `word`. Throws quarl::Error when no text reads back as it.
std::string value_text_of_word(const std::string& word);

}  // namespace quarl_tool
