// Formatting QEL text: one layout for every file of a project, without changing what it says.
//
// The formatter works on the file as written (see source.h), item by item, and changes layout only:
// items are indented by nesting depth, "=" and ":=" get one blank on each side (or line up across
// consecutive fields with `align`, their trailing comments too), trailing blanks go, runs of blank
// lines fold to one, the text ends with exactly one line feed, and every line ends as the file's first
// line does (a CRLF file stays CRLF). Comments stay on the line they were on; the rows of a quoted
// array written over several lines stay one per line, aligned under the first; names, operators,
// paths, quote characters, "!include" lines and triple-quoted text are written as they were.
//
// A block can be left as written: the lines after a comment line "# quarl: fmt off" and before the
// next comment line "# quarl: fmt on" (or the end of the file) are copied byte for byte; the two
// comment lines themselves are formatted as comments are.
//
// Before handing back a text the formatter reads it again and compares it with the original: the same
// items in the same order, the same tree (names, values, comments, include lines), and the same typed
// reads of every value whose text changed. A text that does not pass is never returned.
#pragma once

#include <filesystem>
#include <string>

#include "quarl/error.h"

namespace quarl {

struct FormatOptions {
    // One level of indentation: blanks and tabs only (empty writes every item at the margin).
    std::string indent_text = "  ";
    // Line up the "=" of consecutive fields of a block, and their trailing comments.
    bool align = false;
    // Without `align`: keep the blanks a field's line has between its name, operator, value and
    // comment where they are anything but one space (columns lined up by hand stay lined up); where
    // there are none, or one space, one space is written.
    bool keep_alignment = false;
};

// The formatted form of `text` (the content of `filename`, which names it in messages; empty for
// none). Throws Error listing the diagnostics when the text does not parse (includes are not read),
// Error when `options.indent_text` holds anything but blanks and tabs, and Error naming the file when
// the formatted text would not read back as the original did (then nothing is to be written).
std::string format_text(const std::string& text, const FormatOptions& options = {},
                        const std::filesystem::path& filename = {});

}  // namespace quarl
