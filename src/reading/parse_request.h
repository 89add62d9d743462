// One parse call as every entry point asks for it: where the text comes from, the lines joined around
// it and the limits on included files.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "include_texts.h"
#include "quarl/node.h"
#include "quarl/parse.h"

namespace quarl_detail {

struct ParseRequest {
    enum class Source {
        file,             // the file `filename`, read from disk
        content_of_file,  // `text`, already read from the file `filename`
        text,             // `text` of no file: relative includes resolve against the working directory
    };
    Source source = Source::text;
    std::filesystem::path filename;
    const std::string* text = nullptr;
    // Lines joined before and after the text (null: none).
    const std::vector<std::string>* pre = nullptr;
    const std::vector<std::string>* post = nullptr;
    quarl::IncludeLimits limits;
    // The texts of included files where it holds them (null: every included file is read from disk).
    const IncludeTexts* include_texts = nullptr;
};

// The request of one entry point, with the lines `pre` and `post` (kept by the caller) around its text.
inline ParseRequest request_for(ParseRequest::Source source, const std::filesystem::path& filename,
                                const std::string* text, const std::vector<std::string>& pre,
                                const std::vector<std::string>& post, const quarl::IncludeLimits& limits = {}) {
    return {source, filename, text, &pre, &post, limits, nullptr};
}

// The tree of the document the request asks for, with its includes read. Throws Error for the first
// problem of the document, and std::bad_alloc when memory runs out.
std::unique_ptr<quarl::Node> read_document(const ParseRequest& request);

}  // namespace quarl_detail
