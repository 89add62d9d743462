#include <iostream>

#include "arguments.h"
#include "commands.h"
#include "diagnostics.h"
#include "quarl/schema.h"

namespace quarl_tool {

namespace {

// quarl schema infer: every file is read and parsed before anything is printed, so that a file
// with problems leaves standard output empty rather than holding a schema that misses it.
int run_infer(const std::vector<std::string>& words) {
    Arguments args = parse_arguments(words, {{}, {}, {"--pre", "--post"}});
    if (args.positional.empty()) {
        throw UsageError("schema infer: missing FILE");
    }
    std::vector<Document> documents(args.positional.size());
    int status = 0;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        status = std::max(status, load_document(documents[i], args.positional[i], args.list("--pre"), args.list("--post")));
    }
    if (status != 0) {
        return status;
    }
    std::vector<const quarl::Node*> roots;
    for (const Document& document : documents) {
        roots.push_back(document.root.get());
    }
    try {
        std::cout << quarl::infer_schema(roots);
    } catch (const quarl::Error& error) {
        std::cerr << visible(error.what()) << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

int run_schema(const std::vector<std::string>& words) {
    if (words.empty() || words[0] == "--help" || words[0] == "-h") {
        if (words.empty()) {
            throw UsageError("schema: missing action (infer)");
        }
        throw HelpRequested{};
    }
    if (words[0] != "infer") {
        throw UsageError("schema: unknown action '" + words[0] + "'");
    }
    return run_infer(std::vector<std::string>(words.begin() + 1, words.end()));
}

}  // namespace quarl_tool
