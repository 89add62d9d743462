// Loading the document a subcommand works on: a file (with its includes) or standard input, with
// the --pre and --post lines joined to it.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "quarl/node.h"
#include "quarl/origin.h"

namespace quarl_tool {

// The main file cannot be opened or read: exit status 2.
struct CannotOpen : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The name under which text read from standard input is shown.
inline const char* const kStdinName = "<stdin>";

struct Document {
    std::string display_name;          // the file name as given, or kStdinName
    std::string main_text;             // the text read from the file or standard input
    std::string joined_text;           // pre lines, the main text and post lines, as parsed
    std::unique_ptr<quarl::Node> root;  // null when the parse failed
    // Texts of files it includes, as the reading that reported on them had them, by file_identity
    // (where a command keeps them: diagnostics then show them, not the file as it is on disk now).
    std::map<std::filesystem::path, std::string> included_texts;
};

// Reads `file` ("-" for standard input) once, without parsing it: a pipe or a device is read only
// once, and the text read is the text parsed. Throws CannotOpen when the file cannot be opened or
// read, standard input is closed or unreadable, or the input is longer than the parser accepts.
Document read_document(const std::string& file, const std::vector<std::string>& pre,
                       const std::vector<std::string>& post);

// The document of `text`, read from `file` already, with `pre` and `post` joined to it as read_document
// joins them.
Document document_of_text(const std::string& file, std::string text, const std::vector<std::string>& pre,
                          const std::vector<std::string>& post);

// Parses the text read_document read, includes expanded; throws quarl::Error with every diagnostic.
void parse_document(Document& document, const std::vector<std::string>& pre, const std::vector<std::string>& post);

// Reads and parses `file`, reporting a failure on standard error. Returns 0 when `document` is
// ready, otherwise the exit status to end with: 2 when the file cannot be opened, 1 for diagnostics.
int load_document(Document& document, const std::string& file, const std::vector<std::string>& pre,
                  const std::vector<std::string>& post);

// Reads `file` as load_document does into the document model, which tells where each node was
// written, and hands it to `use`. A quarl::Error, of the reading or of `use`, is reported on standard
// error. Returns 0, else the exit status to end with, as load_document.
int with_loaded_document(const std::string& file, const std::vector<std::string>& pre,
                         const std::vector<std::string>& post,
                         const std::function<void(const quarl::LoadedDocument&)>& use);

// Reads the one FILE that a conversion command (`command`, e.g. "from-json") takes, without parsing
// it: nothing when the file cannot be opened, with the reason on standard error (exit status 2).
// Throws UsageError for any other number of arguments.
std::optional<Document> read_conversion_input(const std::vector<std::string>& args, const std::string& command);

// The path of a file named on the command line (UTF-8 on every platform, see command_line.h).
std::filesystem::path file_path(const std::string& name);

// The text of the regular file `path`, or nothing when it is not one or cannot be read.
std::optional<std::string> read_regular_file(const std::string& path);

// One name for a file however it is written (relative, through links): what includes are compared by.
std::filesystem::path file_identity(const std::filesystem::path& file);

// The display name for a location's file: the file's own name, or kStdinName for text without one.
std::string display_file(const std::string& filename);

}  // namespace quarl_tool
