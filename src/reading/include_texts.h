// Parsing a text as the content of a file whose includes may be held in memory rather than on disk:
// the source-preserving view computes its effective tree from the texts it holds, edits included.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "quarl/node.h"
#include "quarl/parse.h"

namespace quarl_detail {

// Hands out the text of the file at `resolved`: true with `text` set, false to read it from disk.
using IncludeTexts = std::function<bool(const std::filesystem::path& resolved, std::string& text)>;

enum class FileRead { ok, cannot_open, cannot_read };
// Reads the whole file at `path` as raw bytes into `text`, as the parse entry points read files: one
// open, one fstat and reads into a buffer of the file's size (a pipe or a device is read to its end in
// chunks). A file that opens but cannot be read (a directory, an I/O error) is a failure of its own
// rather than an empty text. Throws Error for a file longer than the parser takes, a regular one
// before any of it is read.
FileRead read_file_text(const std::filesystem::path& path, std::string& text);

enum class IncludeRead { ok, cannot_open, cannot_read, not_regular, too_large };
// Reads the file at `path` that an include names, as read_file_text does when `limits` take any file.
// Else only a regular file of at most the limit's size is opened: a path that names anything else is
// refused before it is opened, and the descriptor is checked again, opened without waiting, in case
// the path changed in between (a FIFO would otherwise block until some writer opens it).
IncludeRead read_include_text(const std::filesystem::path& path, std::string& text, const quarl::IncludeLimits& limits);

// The path that the line "!include written" of the file `including_file` names (empty for a text
// with no file: then relative paths resolve against the working directory). Throws Error when a
// relative path needs a working directory that no longer exists.
std::filesystem::path resolve_include(const std::filesystem::path& including_file, const std::string& written);

// The Root of `text` read as the content of `filename`, as parse_file would give it, with the texts
// of included files taken from `texts` where it holds them, the others read within `limits`. Throws as
// parse_file.
std::unique_ptr<quarl::Node> parse_text_of_file(const std::filesystem::path& filename, const std::string& text,
                                                const IncludeTexts& texts, const quarl::IncludeLimits& limits = {});

}  // namespace quarl_detail
