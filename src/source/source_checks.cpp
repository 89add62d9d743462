// Checks of a file or a text: the findings of the document as written, the one place the tool, the
// language server and the Python module all have them from. Lines joined before or after the text
// (pre and post) join the main file's text as the parse entry points join them (with_lines).
#include "findings.h"
#include "include_texts.h"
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
    return findings_of_document(
        [&] { return SourceDocument::with_lines(fname, pre, quarl_detail::file_text(fname), post); });
}

std::vector<Finding> check_file_content(const std::filesystem::path& fname, const std::string& content,
                                        const std::vector<std::string>& pre, const std::vector<std::string>& post,
                                        const IncludeLimits& limits) {
    return findings_of_document([&] { return SourceDocument::with_lines(fname, pre, content, post, limits); });
}

std::vector<Finding> check_text(const std::string& input, const std::vector<std::string>& pre,
                                const std::vector<std::string>& post, const IncludeLimits& limits) {
    return findings_of_document([&] { return SourceDocument::with_lines({}, pre, input, post, limits); });
}

}  // namespace quarl
