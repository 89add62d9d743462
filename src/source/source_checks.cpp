// Checks of a file or a text: the findings of the document as written, the one place the tool, the
// language server and the Python module all have them from. Lines joined before or after the text
// (pre and post) exist only for the parse, which places them.
#include "findings.h"
#include "quarl/check.h"
#include "quarl/source.h"

namespace quarl {

namespace {

// The findings of the document `open` reads; an Error reading it (the main file cannot be opened or
// read) is the one finding.
template <class Open>
std::vector<Finding> findings_of_document(Open open) {
    try {
        return open().findings();
    } catch (const Error& error) {
        return quarl_detail::findings_of(error.messages(), nullptr);
    }
}

}  // namespace

std::vector<Finding> check_file(const std::filesystem::path& fname, const std::vector<std::string>& pre,
                                const std::vector<std::string>& post) {
    if (!pre.empty() || !post.empty()) {
        const quarl_detail::ParsedDocument parsed = quarl_detail::parse_file_keeping_going(fname, pre, post);
        return quarl_detail::findings_of(parsed.errors, parsed.root.get());
    }
    return findings_of_document([&] { return SourceDocument::open(fname); });
}

std::vector<Finding> check_file_content(const std::filesystem::path& fname, const std::string& content,
                                        const std::vector<std::string>& pre, const std::vector<std::string>& post,
                                        const IncludeLimits& limits) {
    if (!pre.empty() || !post.empty()) {
        const quarl_detail::ParsedDocument parsed =
            quarl_detail::parse_file_content_keeping_going(fname, content, pre, post, limits);
        return quarl_detail::findings_of(parsed.errors, parsed.root.get());
    }
    return findings_of_document([&] { return SourceDocument::open(fname, {{fname, content}}, limits); });
}

std::vector<Finding> check_text(const std::string& input, const std::vector<std::string>& pre,
                                const std::vector<std::string>& post, const IncludeLimits& limits) {
    if (!pre.empty() || !post.empty()) {
        const quarl_detail::ParsedDocument parsed = quarl_detail::parse_text_keeping_going(input, pre, post, limits);
        return quarl_detail::findings_of(parsed.errors, parsed.root.get());
    }
    return findings_of_document([&] { return SourceDocument::from_text(input, limits); });
}

}  // namespace quarl
