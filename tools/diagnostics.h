// Showing diagnostics to people: one "file:line:column: message" line each, optionally followed,
// as compilers do, by the offending source line and a caret under the column.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "document.h"
#include "quarl/error.h"

namespace quarl_tool {

// `text` with every control character (C0, DEL and C1, but tabs) written as a visible escape ("\x1b",
// "\u009b"): a message quoting a file must not let that file drive the terminal or hide text.
std::string visible(std::string_view text);

// The display form of `message`, with text read from standard input shown as "<stdin>".
std::string display_form(const quarl::ErrorMessage& message);

// Writes every message of `messages`; with `context`, each located one is followed by its source
// line (from the document's joined text, or from the included file it names) and a caret.
void print_diagnostics(std::ostream& out, const std::vector<quarl::ErrorMessage>& messages,
                       const Document& document, bool context);

}  // namespace quarl_tool
