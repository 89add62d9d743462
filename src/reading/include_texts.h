// Reading the files a parse reads: a whole file, the file an include line names within the limits on
// included files (or its text held in memory), and where that file is.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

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
// The whole text of the file at `path`, read as read_file_text reads it. Throws Error naming the file
// when it cannot be opened or read.
std::string file_text(const std::filesystem::path& path);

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

}  // namespace quarl_detail
