// Checking a document: every problem one run can find, and warnings about what is probably a mistake.
//
// A check goes further than a parse: after duplicate fields it still builds the tree and reads every
// value that holds a ${...} expression, so that one run reports every broken reference. After a
// syntax error the rest of the text cannot be trusted and only what came before it is reported.
// Warnings: a ":=" or post line that overrides nothing (it creates a field, usually through a
// misspelt path), with the closest existing name; a ${env NAME} whose variable is not set.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "quarl/error.h"
#include "quarl/parse.h"

namespace quarl {

class Node;

enum class Severity { Error, Warning, Note };

// The name of `severity` as reports spell it: "error", "warning" or "note".
const char* severity_name(Severity severity);

// One finding: its kind, and where it lies and what it says (the message without a kind prefix).
struct Finding {
    Severity severity = Severity::Error;
    ErrorMessage where;

    // "file:line:column: message" for an error (as ErrorMessage::str()), with "warning: " or "note: "
    // before the message for the other kinds.
    std::string str() const;
};

// The findings of parsing the file `fname` with `pre` and `post` (as parse_file) and reading its
// values, in the order found. Throws only std::bad_alloc: a file that cannot be read is a finding.
std::vector<Finding> check_file(const std::filesystem::path& fname, const std::vector<std::string>& pre = {},
                                const std::vector<std::string>& post = {});

// The same for `content`, the text of the file `fname` that the caller has read already (as
// parse_file_content), reading included files within `limits`.
std::vector<Finding> check_file_content(const std::filesystem::path& fname, const std::string& content,
                                        const std::vector<std::string>& pre = {},
                                        const std::vector<std::string>& post = {},
                                        const IncludeLimits& limits = {});

// The same for the text `input` (as parse_text).
std::vector<Finding> check_text(const std::string& input, const std::vector<std::string>& pre = {},
                                const std::vector<std::string>& post = {}, const IncludeLimits& limits = {});

// The findings about a tree: failures to read its values, and the warnings. Reads made here leave
// the fields' read flags (see usage.h) as they are.
std::vector<Finding> check_tree(const Node& root);

}  // namespace quarl
