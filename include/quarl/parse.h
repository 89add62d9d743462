// Parsing QEL text into a document tree.
//
// The entry points join the lines of `pre` (each followed by a line feed), the main text and the
// lines of `post` (each preceded by a line feed) into one text, parse it, and replace every
// "!include path" line by the top-level nodes of the named file. The included content is then settled
// with the text around it as if it stood there: ":=" fields and post lines override fields of included
// files, implicit sections merge into the sections an included file opened, and a plain second
// assignment across files is a duplicate field (followed by a note at the first assignment). A
// relative include path is resolved against the directory of the file that holds it (for parse_text,
// the current working directory). A failed parse throws one Error that lists every diagnostic in the
// order found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "quarl/detail/text_limit.h"
#include "quarl/error.h"
#include "quarl/node.h"

namespace quarl {

// The longest text the entry points parse is kMaxTextSize (quarl/detail/text_limit.h): just under 2 GiB,
// pre and post lines included.

// Which files an "!include" line may read. By default any file that opens is read, a pipe or a device
// to its end, as the entry points here read them. A reader of live input (an editor's buffers) takes
// only regular files up to a size, so that a line naming a device, a FIFO or its own standard input
// cannot block it or exhaust its memory; any other file is then an include that cannot be read.
struct IncludeLimits {
    bool regular_files_only = false;
    std::uintmax_t max_file_size = kMaxTextSize;
};

// The text the entry points parse: each line of `pre` followed by a line feed, `main_text`, then a
// line feed before each line of `post`. Diagnostics count lines of this text.
std::string join_lines(const std::vector<std::string>& pre, const std::string& main_text,
                       const std::vector<std::string>& post);

// The Root parsed from the file `fname` with `pre` and `post` joined around its content.
// Throws Error when a file cannot be opened or read, on any diagnostic, and on an include cycle.
std::unique_ptr<Node> parse_file(const std::filesystem::path& fname, const std::vector<std::string>& pre = {},
                                 const std::vector<std::string>& post = {});

// The Root parsed from `content`, the text of the file `fname` that the caller has read already (a pipe
// or standard input can be read only once), with `pre` and `post` joined around it: as parse_file, but
// without reading `fname`. Nodes and diagnostics name `fname`; relative includes resolve against its
// directory. Throws as parse_file.
std::unique_ptr<Node> parse_file_content(const std::filesystem::path& fname, const std::string& content,
                                         const std::vector<std::string>& pre = {},
                                         const std::vector<std::string>& post = {});

// The Root parsed from `input` with `pre` and `post` joined around it; its nodes carry no file name.
// Throws Error on any diagnostic, when an included file cannot be opened or read, and on an include cycle.
std::unique_ptr<Node> parse_text(const std::string& input, const std::vector<std::string>& pre = {},
                                 const std::vector<std::string>& post = {});

}  // namespace quarl
