// The parse entry points for callers that want every problem of a document rather than the first
// failure: checks and the findings of a text.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "quarl/error.h"
#include "quarl/node.h"
#include "quarl/parse.h"

namespace quarl_detail {

struct ParsedDocument {
    // Null after a syntax error, a file that cannot be read or an include that fails: what follows
    // such a failure cannot be trusted. A tree with duplicate fields is still given.
    std::unique_ptr<quarl::Node> root;
    // Every diagnostic, in the order found.
    std::vector<quarl::ErrorMessage> errors;
};

// As quarl::parse_file, quarl::parse_file_content and quarl::parse_text, but going on past duplicate fields and handing back
// every diagnostic instead of throwing it.
ParsedDocument parse_file_keeping_going(const std::filesystem::path& fname, const std::vector<std::string>& pre,
                                        const std::vector<std::string>& post);
ParsedDocument parse_file_content_keeping_going(const std::filesystem::path& fname, const std::string& content,
                                                const std::vector<std::string>& pre,
                                                const std::vector<std::string>& post,
                                                const quarl::IncludeLimits& limits = {});
ParsedDocument parse_text_keeping_going(const std::string& input, const std::vector<std::string>& pre,
                                        const std::vector<std::string>& post, const quarl::IncludeLimits& limits = {});

}  // namespace quarl_detail
