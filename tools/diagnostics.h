// Showing diagnostics to people: one "file:line:column: message" line each, optionally followed,
// as compilers do, by the offending source line and a caret under the column.
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "document.h"
#include "quarl/error.h"

namespace quarl_tool {

// The texts diagnostics point into: the document's joined text for its own file, the texts of
// included files the document kept, and other included files read when asked for (a regular file
// only: a pipe's text went to the parse).
class SourceTexts {
public:
    explicit SourceTexts(const Document& document) : _document(document) {}

    // The text a location's file name refers to, or null when it cannot be read.
    const std::string* text_of(const std::string& filename);

    // The line `message` points at, without its line end; nothing when its text cannot be read.
    std::optional<std::string> line_of(const quarl::ErrorMessage& message);

private:
    const Document& _document;
    std::map<std::string, std::optional<std::string>> _files;
};

// Whether diagnostics are coloured: --color=always|never, or (auto) when standard error is a terminal
// and NO_COLOR is not set to a non-empty text.
enum class ColourChoice { Auto, Always, Never };
void set_colour_choice(ColourChoice choice);
bool colour_on();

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
