// Editing a file in place from the command line: the edits of set, add, remove and rename applied to
// one document and then shown as a diff, written atomically, or both reported as JSON.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "arguments.h"
#include "quarl/source.h"

namespace quarl_tool {

// One edit as --json reports it.
struct EditMade {
    std::string op;     // "set", "add", "remove" or "rename"
    std::string path;
    std::string value;  // the value text written, or the new name; empty for remove
};

// The options every editing command takes.
inline const std::set<std::string> kEditFlags = {"--diff", "--json"};

// Opens `file`, applies `edit` (which lists what it did in its second argument) and, unless
// `args` asks for --diff, writes every changed file atomically; with --diff prints the unified diff
// instead, with --json one JSON object {"written", "files", "edits"[, "diff"]}. Nothing is written
// when any edit fails: its diagnostics go to standard error and the status is 1.
int run_edit(const std::string& file, const Arguments& args,
             const std::function<void(quarl::SourceDocument&, std::vector<EditMade>&)>& edit);

// The value text of the word VALUE: as given with --raw, else as "quarl get" would print it back.
std::string edit_value_text(const std::string& word, const Arguments& args);

}  // namespace quarl_tool
